/*
 * Hands the file to a short Python script and rebuilds the rows from the JSON it prints, so the
 * CSV parsing is independent of this program's own code.
 */
#include "tests/support/CsvRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtGlobal>

namespace {

// Given a text, sys.exit prints it to stderr and exits with code 1, which is how a failed check
// reaches ReadCsvRows. The newline='' keeps line breaks inside quoted fields unchanged.
constexpr char kReader[] = R"(
import csv, io, json, sys
data = open(sys.argv[1], 'rb').read()
if not data.startswith(b'\xef\xbb\xbf'):
    sys.exit('no byte-order mark at the start')
text = data[3:].decode('utf-8')
if text and not text.endswith('\r\n'):
    sys.exit('the file ends inside a row: %r' % text[-40:])
json.dump(list(csv.reader(io.StringIO(text, newline=''), strict=True)), sys.stdout)
)";

}  // namespace

std::optional<QList<QStringList>> ReadCsvRows(const QString& path) {
    QProcess python;
    python.start(QStringLiteral(ULVEX_PYTHON3), {QStringLiteral("-c"), kReader, path});
    // A Python that never started fails here too, as waitForFinished then returns false.
    if (!python.waitForFinished(30'000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning("reading %s as CSV failed: %s", qPrintable(path),
                 python.readAllStandardError().constData());
        return std::nullopt;
    }
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray()) {
            fields << field.toString();
        }
        rows << fields;
    }
    return rows;
}
