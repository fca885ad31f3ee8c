#pragma once

#include <cstdint>

#include <QTemporaryDir>

#include "app/CUlvexServerDlg.h"
#include "platform/doubles/FixedAnsiCodePage.h"
#include "platform/doubles/FixedSocketLayer.h"
#include "platform/doubles/LoopbackNetwork.h"
#include "platform/doubles/MemorySettingsStore.h"
#include "platform/doubles/RecordingKeyboardInjector.h"
#include "platform/doubles/RecordingMessagePresenter.h"
#include "platform/doubles/ScriptedFileChooser.h"
#include "platform/linux/XdgAutostartEntry.h"

using SettingValues = std::initializer_list<std::pair<const char*, std::uint32_t>>;

// Settings as stored before the main window loads them.
struct StoredSettings {
    StoredSettings(std::uint32_t language, SettingValues values) {
        store.keyExists = true;
        store.values["app_Language"] = language;
        for (const auto& [name, value] : values) {
            store.values[name] = value;
        }
    }

    MemorySettingsStore store;
};

// Every outside service as a test double (loopback address, recorded message
// boxes and keystrokes, scripted file chooser, code page 1252 as the system's,
// autostart entries in a temporary folder), but the settings store, which
// each test chooses.
struct ServiceDoubles {
    explicit ServiceDoubles(SettingsStore& store)
        : services{store,    messages,     socketLayer, network,
                   keyboard, ansiCodePage, fileChooser, logonStart} {}

    RecordingMessagePresenter messages;
    FixedSocketLayer socketLayer{true};
    LoopbackNetwork network;
    RecordingKeyboardInjector keyboard;
    FixedAnsiCodePage ansiCodePage{1252};
    ScriptedFileChooser fileChooser;
    QTemporaryDir configFolder;
    XdgAutostartEntry logonStart{configFolder.filePath("autostart/ulvex-tcp-server.desktop")};
    PlatformServices services;
};

// A complete main window over the doubles and settings in memory, started and shown.
struct MainWindowFixture : StoredSettings, ServiceDoubles {
    explicit MainWindowFixture(std::uint32_t language = 1, SettingValues values = {})
        : StoredSettings(language, values), ServiceDoubles(store) {
        dialog.OnInitDialog();
        dialog.show();
    }

    CUlvexServerDlg dialog{services};
};
