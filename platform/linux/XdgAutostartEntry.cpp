/*
 * Manages one desktop entry file at a path given at construction; the file's presence is itself
 * the setting, so nothing is cached. Write replaces the whole entry and Remove deletes it.
 */
#include "platform/linux/XdgAutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/DesktopEntryExec.h"

XdgAutostartEntry::XdgAutostartEntry(QString filePath) : m_filePath(std::move(filePath)) {}

QString XdgAutostartEntry::DefaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/ulvex-tcp-server.desktop");
}

bool XdgAutostartEntry::Exists() {
    return QFileInfo(m_filePath).isFile();
}

bool XdgAutostartEntry::Write(const std::string& programPath) {
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Ulvex TCP Server\n"
        "Exec=" +
        DesktopEntryExec(programPath) +
        "\n"
        "Icon=ulvex-tcp-server\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    // QSaveFile writes to a temporary file and renames it on commit, so a failure leaves an
    // earlier entry intact.
    QSaveFile file(m_filePath);
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()) || !file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(entry.data(), qint64(entry.size()));
    // An error in the write above is remembered and makes commit return false.
    return file.commit();
}

void XdgAutostartEntry::Remove() {
    QFile::remove(m_filePath);
}
