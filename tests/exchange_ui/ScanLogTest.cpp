#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "exchange/pages/CReceDlg.h"
#include "tests/support/CsvRows.h"
#include "tests/support/ListeningFixture.h"
#include "tests/support/UnreadFifo.h"

namespace {

// One thing the devices do: send bytes (one read each, as the test waits
// until the view has them), close, or fall silent until the file holds rows.
struct Step {
    enum Kind { Send, Close, WaitForRows } kind;
    int device;
    std::string bytes;
    int rows = 0;  // WaitForRows: how many rows the file holds by then
    // Send: how many units the view grows by; -1: the bytes' as UTF-8
    // (what a block does not end is held back for the next one).
    int shown = -1;
};

struct Row {
    int device;
    QString text;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Row> rows;  // what the file holds once both devices have closed
};

Step Sends(int device, std::string bytes, int shown = -1) {
    return {Step::Send, device, std::move(bytes), 0, shown};
}

Step Closes(int device) {
    return {Step::Close, device, {}};
}

const Case kCases[] = {
    {"line ends", {Sends(0, "A1\r\nB2\nC3\rD4\r\n")}, {{0, "A1"}, {0, "B2"}, {0, "C3"}, {0, "D4"}}},
    {"empty lines", {Sends(0, "E5\n\n\r\nF6\r\n")}, {{0, "E5"}, {0, ""}, {0, ""}, {0, "F6"}}},
    {"CR LF split across reads", {Sends(0, "G7\r"), Sends(0, "\nH8\n")}, {{0, "G7"}, {0, "H8"}}},
    {"a line across reads", {Sends(0, "ab"), Sends(0, "c"), Sends(0, "d\r\n")}, {{0, "abcd"}}},
    {"quotes and commas",
     {Sends(0, "x,y\r\nsay \"hi\"\r\n\"\r\n")},
     {{0, "x,y"}, {0, "say \"hi\""}, {0, "\""}}},
    {"formula characters",
     {Sends(0, "=1+2\r\n+3\r\n-4\r\n@SUM(A1)\r\na=b\r\n=\"x\",y\r\n'q\r\n")},
     {{0, "'=1+2"},
      {0, "'+3"},
      {0, "'-4"},
      {0, "'@SUM(A1)"},
      {0, "a=b"},
      {0, "'=\"x\",y"},
      {0, "'q"}}},
    {"long lines",
     {Sends(0, "ABCDEFGH\r\nIJKLMNOPQRSTUVWX\r\n4006381333931,LOT A23-0915\r\n"),
      Sends(0, "ABCDEFG\xF0\x9F\x98\x80XYZ\r\n-ABCDEFGHIJKLMNOP,Q\r\nABCDEFGHIJ"),
      Sends(0, std::string("KLMNOP\0QRSTUVWXYZ0123456789\r", 28)),
      Sends(0, std::string("\0\nABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n", 30))},
     {{0, "ABCDEFGH"},
      {0, "IJKLMNOPQRSTUVWX"},
      {0, "4006381333931,LOT A23-0915"},
      {0, "ABCDEFG\U0001F600XYZ"},
      {0, "'-ABCDEFGHIJKLMNOP,Q"},
      {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
      {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}}},
    {"CJK and zero units",
     {Sends(0, "扫描,码\r\n"), Sends(0, std::string("a\0b\r\n\0", 6))},
     {{0, "扫描,码"}, {0, "ab"}}},
    {"characters cut across reads",
     {Sends(0, "A\xE4", 1), Sends(0, "\xB8\xAD\r", 2), Sends(0, "\n\xF0\x9F", 1),
      Sends(0, "\x98\x80\xE6\x89", 2), Sends(0, "\xAB\n", 2)},
     {{0, "A中"}, {0, "\U0001F600扫"}}},
    // As the view shows it: the unfinished character is U+FFFD.
    {"a cut character at the close", {Sends(1, "B\xE4\xB8", 1), Closes(1)}, {{1, "B\uFFFD"}}},
    // A malformed character takes no line end: two scans stay two rows.
    {"a malformed character before a line end",
     {Sends(0, "U7-\xE4\xB8\rNEXT\r", 10)},
     {{0, "U7-\uFFFD"}, {0, "NEXT"}}},
    {"two devices interleaving",
     {Sends(0, "one-"), Sends(1, "two\r\n"), Sends(0, "part\r"), Sends(1, "3"), Sends(0, "\nx\n")},
     {{1, "two"}, {0, "one-part"}, {0, "x"}, {1, "3"}}},
    {"a close ends the line",
     {Sends(1, "tail"), Closes(1), Sends(0, "z\n")},
     {{1, "tail"}, {0, "z"}}},
    {"two seconds without a line end",
     {Sends(0, "idle"), {Step::WaitForRows, 0, {}, 1}, Sends(0, "more\r\n")},
     {{0, "idle"}, {0, "more"}}},
    // The line end ends the line already written: no empty row.
    {"a line end after two seconds",
     {Sends(0, "IDLE"), {Step::WaitForRows, 0, {}, 1}, Sends(0, "\r\nAFTER\r\n")},
     {{0, "IDLE"}, {0, "AFTER"}}},
};

QString Shown(ListeningFixture& fixture) {
    return QString::fromStdU16String(fixture.dialog.RecePage()->m_receivedText.ToString());
}

// The data rows of the log, without its header; nothing when it does not read as CSV.
std::optional<QList<QStringList>> DataRows(const QString& path) {
    std::optional<QList<QStringList>> rows = ReadCsvRows(path);
    if (!rows || rows->isEmpty() ||
        rows->front() != QStringList{"time", "device", "port", "text"}) {
        return std::nullopt;
    }
    rows->removeFirst();
    return rows;
}

// -1 when the file does not read as CSV.
qsizetype RowCount(const QString& path) {
    const std::optional<QList<QStringList>> rows = DataRows(path);
    return rows ? rows->size() : -1;
}

}  // namespace

// Devices send through the real window with the scan log turned on from the
// menu; the file is read back with Python's csv module.
class ScanLogTest : public QObject {
    Q_OBJECT

private slots:
    void rowsAsSent_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i) {
            QTest::newRow(kCases[i].name) << i;
        }
    }

    void rowsAsSent() {
        QFETCH(int, index);
        const Case& c = kCases[index];
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("scans.csv"));
        ListeningFixture fixture(0);
        fixture.dialog.OnCommand(ID_ENCODING_UTF8);
        fixture.fileChooser.answers.push_back(path.toStdString());
        MenuItemAt(fixture.dialog.MenuBar(), {1, 5})->trigger();
        QVERIFY(fixture.dialog.IsScanLogOn());
        std::unique_ptr<LoopbackClient> devices[] = {fixture.Connect(), fixture.Connect()};
        QVERIFY(devices[0] && devices[1]);
        const QDateTime start = QDateTime::currentDateTime();

        for (const Step& step : c.steps) {
            LoopbackClient& device = *devices[step.device];
            if (step.kind == Step::Send) {
                const qsizetype expected =
                    Shown(fixture).size() +
                    (step.shown >= 0
                         ? step.shown
                         : QString::fromUtf8(step.bytes.data(), qsizetype(step.bytes.size()))
                               .remove(QChar(0))
                               .size());
                QVERIFY(device.Send(step.bytes));
                QTRY_COMPARE(Shown(fixture).size(), expected);
            } else if (step.kind == Step::Close) {
                const int listed = fixture.List()->GetCount();
                device.Close();
                QTRY_COMPARE(fixture.List()->GetCount(), listed - 1);
            } else {
                QTest::qWait(1000);
                QCOMPARE(RowCount(path), qsizetype(0));
                QTRY_COMPARE_WITH_TIMEOUT(RowCount(path), qsizetype(step.rows), 3000);
            }
        }
        for (auto& device : devices) {
            device->Close();
        }
        QTRY_COMPARE(fixture.List()->GetCount(), 0);
        const QDateTime end = QDateTime::currentDateTime();
        // Rows written just before may be gathered for a moment.
        QTRY_COMPARE(RowCount(path), qsizetype(c.rows.size()));

        const std::optional<QList<QStringList>> rows = DataRows(path);
        QVERIFY(rows);
        QCOMPARE(rows->size(), qsizetype(c.rows.size()));
        for (qsizetype i = 0; i < rows->size(); ++i) {
            const QStringList& row = (*rows)[i];
            const Row& expected = c.rows[std::size_t(i)];
            QCOMPARE(row.size(), 4);
            const QDateTime time = QDateTime::fromString(row[0], Qt::ISODateWithMs);
            QVERIFY2(time.isValid(), qPrintable(row[0]));
            QVERIFY2(row[0].contains(QRegularExpression(
                         R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)")),
                     qPrintable(row[0]));
            QCOMPARE(time.offsetFromUtc(), start.offsetFromUtc());
            QVERIFY(time.toMSecsSinceEpoch() >= start.toMSecsSinceEpoch() - 1);
            QVERIFY(time <= end);
            QCOMPARE(row[1], QStringLiteral("127.0.0.1"));
            QCOMPARE(row[2], QString::number(devices[expected.device]->LocalPort()));
            QCOMPARE(row[3], expected.text);
        }
    }

    // A scan after a quiet moment is in the file as soon as it is shown;
    // rows that stream in are gathered briefly, and every one arrives.
    void rowsReachTheFile() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("scans.csv"));
        ListeningFixture fixture(0);
        fixture.fileChooser.answers.push_back(path.toStdString());
        MenuItemAt(fixture.dialog.MenuBar(), {1, 5})->trigger();
        QVERIFY(fixture.dialog.IsScanLogOn());
        auto device = fixture.Connect();
        QVERIFY(device);

        for (int scan = 1; scan <= 3; ++scan) {
            QTest::qWait(50);
            QVERIFY(device->Send("4006381333931\r\n"));
            QTRY_COMPARE(Shown(fixture).size(), 15 * scan);
            QCOMPARE(RowCount(path), qsizetype(scan));
        }

        std::string stream;
        for (int line = 0; line < 5'000; ++line) {
            stream += "LINE-" + std::to_string(line) + "\r\n";
        }
        QVERIFY(device->Send(stream));
        QTRY_COMPARE(Shown(fixture).size(), 45 + qsizetype(stream.size()));
        QTRY_COMPARE(RowCount(path), qsizetype(5'003));
        const std::optional<QList<QStringList>> rows = DataRows(path);
        QVERIFY(rows);
        for (int line = 0; line < 5'000; ++line) {
            QCOMPARE((*rows)[3 + line][3], QStringLiteral("LINE-%1").arg(line));
        }
    }

    // A log path that is a FIFO nobody reads: turning the log on fails at
    // once with the message, and the log stays off. Should the open wait
    // instead, a reader comes after a while to free it, and the test fails.
    void fifoWithoutReaderFailsToOpen() {
        QTemporaryDir folder;
        const QByteArray fifo = QFile::encodeName(folder.filePath(QStringLiteral("scans.csv")));
        UnreadFifo unread(fifo);
        QVERIFY(unread.Made());

        ListeningFixture fixture(0);
        fixture.fileChooser.answers.push_back(fifo.toStdString());
        MenuItemAt(fixture.dialog.MenuBar(), {1, 5})->trigger();
        QVERIFY(!unread.Waited());
        QVERIFY(!fixture.dialog.IsScanLogOn());
        QCOMPARE(fixture.LastMessage(), QStringLiteral("Fail to Write the Scan Log!"));
    }
};

QTEST_MAIN(ScanLogTest)
#include "ScanLogTest.moc"
