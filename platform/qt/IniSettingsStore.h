#pragma once

#include <QString>

#include "platform/SettingsStore.h"

// The settings key as an INI file, values in its [General] section as plain
// decimal numbers ("app_Startup=12"), text values quoted in sections of their
// own ("[ScanLog]", "path=\"/home/a/scans.csv\""). Every write re-reads the
// file, changes the one line and replaces the file atomically, so a crash
// never leaves it half-written and lines the program does not know are kept.
class IniSettingsStore : public SettingsStore {
public:
    explicit IniSettingsStore(QString filePath);

    // $XDG_CONFIG_HOME/Orvane/Ulvex TCP Server V1.5.conf (~/.config by default).
    static QString DefaultFilePath();

    std::unique_ptr<SettingsKey> OpenKey() override;
    std::unique_ptr<SettingsKey> CreateKey() override;

private:
    QString m_filePath;
};
