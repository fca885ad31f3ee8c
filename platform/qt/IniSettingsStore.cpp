#include "platform/qt/IniSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace {

const QString kGeneralSection = QStringLiteral("[General]");

bool IsSectionHeader(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

QString SectionHeader(std::string_view group) {
    return u'[' + QString::fromUtf8(group.data(), qsizetype(group.size())) + u']';
}

// The index of the line holding name in section, or -1. Lines before any
// section header belong to [General], as they do for QSettings.
qsizetype FindValueLine(const QStringList& lines, const QString& section, const QString& name,
                        QString* value) {
    bool inSection = section == kGeneralSection;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (IsSectionHeader(line)) {
            inSection = line.trimmed() == section;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inSection && equals > 0 && line.left(equals).trimmed() == name) {
            if (value) {
                *value = line.mid(equals + 1).trimmed();
            }
            return i;
        }
    }
    return -1;
}

// Where a new value of section goes: after the section's last line. A
// missing [General] goes on top, any other missing section at the end.
qsizetype SectionInsertPosition(QStringList& lines, const QString& section) {
    qsizetype header = lines.indexOf(section);
    if (header < 0 && section == kGeneralSection) {
        // Lines above the first header already belong to [General].
        lines.prepend(kGeneralSection);
        header = 0;
    } else if (header < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) {
            lines.append(QString());
        }
        lines.append(section);
        return lines.size();
    }
    qsizetype end = header + 1;
    while (end < lines.size() && !IsSectionHeader(lines[end])) {
        ++end;
    }
    while (end > header + 1 && lines[end - 1].trimmed().isEmpty()) {
        --end;
    }
    return end;
}

// Text values are written quoted, with backslash escapes for the quote, the
// backslash and line breaks, so that any text (a path may hold a line break
// or end in a space) stays on its one line and reads back the same. An
// unquoted value, as a person may type one, is taken as it stands.
QString QuoteText(const QString& text) {
    QString quoted(u'"');
    for (QChar c : text) {
        if (c == u'"' || c == u'\\') {
            quoted += u'\\';
            quoted += c;
        } else if (c == u'\n') {
            quoted += QStringLiteral("\\n");
        } else if (c == u'\r') {
            quoted += QStringLiteral("\\r");
        } else {
            quoted += c;
        }
    }
    return quoted + u'"';
}

QString UnquoteText(const QString& value) {
    if (!value.startsWith(u'"')) {
        return value;
    }
    QString text;
    for (qsizetype i = 1; i < value.size() && value[i] != u'"'; ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            text += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
        } else {
            text += value[i];
        }
    }
    return text;
}

// A plain decimal number that fits in 32 bits.
bool ParseDecimal32(const QString& text, std::uint32_t& value) {
    if (text.isEmpty() || text.size() > 10) {
        return false;
    }
    quint64 number = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
        number = number * 10 + quint64(c.unicode() - u'0');
    }
    if (number > 0xFFFFFFFFu) {
        return false;
    }
    value = std::uint32_t(number);
    return true;
}

bool ReadLines(const QString& path, QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    return true;
}

bool WriteLines(const QString& path, const QStringList& lines) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write((lines.join(u'\n') + u'\n').toUtf8());
    return file.commit();
}

// A key is usable when its file can be opened for both reading and writing,
// like a registry key opened with read and write access.
bool CanOpenReadWrite(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    QFile file(path);
    return file.open(QIODevice::ReadWrite);
}

class IniSettingsKey : public SettingsKey {
public:
    explicit IniSettingsKey(QString path) : m_path(std::move(path)) {}

    QueryResult QueryValue(std::string_view name, std::uint32_t& value) override {
        QStringList lines;
        QString text;
        if (!ReadLines(m_path, lines) ||
            FindValueLine(lines, kGeneralSection, Name(name), &text) < 0) {
            return QueryResult::Absent;
        }
        return ParseDecimal32(text, value) ? QueryResult::Ok : QueryResult::OtherType;
    }

    bool SetValue(std::string_view name, std::uint32_t value) override {
        return WriteLine(kGeneralSection, Name(name), QString::number(value));
    }

    std::optional<std::string> QueryText(std::string_view group, std::string_view name) override {
        QStringList lines;
        QString value;
        if (!ReadLines(m_path, lines) ||
            FindValueLine(lines, SectionHeader(group), Name(name), &value) < 0) {
            return std::nullopt;
        }
        return UnquoteText(value).toStdString();
    }

    bool SetText(std::string_view group, std::string_view name, std::string_view value) override {
        return WriteLine(SectionHeader(group), Name(name), QuoteText(Name(value)));
    }

private:
    static QString Name(std::string_view name) {
        return QString::fromUtf8(name.data(), qsizetype(name.size()));
    }

    // Sets key to value in section: the line in place, or a new one at the
    // section's end.
    bool WriteLine(const QString& section, const QString& key, const QString& value) {
        QStringList lines;
        if (!ReadLines(m_path, lines)) {
            return false;
        }
        const QString line = key + u'=' + value;
        const qsizetype index = FindValueLine(lines, section, key, nullptr);
        if (index >= 0) {
            lines[index] = line;
        } else {
            lines.insert(SectionInsertPosition(lines, section), line);
        }
        return WriteLines(m_path, lines);
    }

    QString m_path;
};

}  // namespace

IniSettingsStore::IniSettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString IniSettingsStore::DefaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orvane/Ulvex TCP Server V1.5.conf");
}

std::unique_ptr<SettingsKey> IniSettingsStore::OpenKey() {
    if (!CanOpenReadWrite(m_filePath)) {
        return nullptr;
    }
    return std::make_unique<IniSettingsKey>(m_filePath);
}

std::unique_ptr<SettingsKey> IniSettingsStore::CreateKey() {
    if (!QFileInfo::exists(m_filePath)) {
        if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()) ||
            !WriteLines(m_filePath, {kGeneralSection})) {
            return nullptr;
        }
    }
    return OpenKey();
}
