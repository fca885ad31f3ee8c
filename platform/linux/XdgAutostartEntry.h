#pragma once

#include <QString>

#include "platform/LogonStartEntry.h"

// A per-user autostart entry of the desktop: a desktop entry file in
// $XDG_CONFIG_HOME/autostart. No rights beyond the user's own are needed.
class XdgAutostartEntry : public LogonStartEntry {
public:
    explicit XdgAutostartEntry(QString filePath);

    // $XDG_CONFIG_HOME/autostart/ulvex-tcp-server.desktop (~/.config by default).
    static QString DefaultFilePath();

    bool Exists() override;
    bool Write(const std::string& programPath) override;
    void Remove() override;

private:
    QString m_filePath;
};
