#pragma once

#include <cstdint>

#include "app/CUlvexServerDlg.h"
#include "platform/doubles/FixedSocketLayer.h"
#include "platform/doubles/LoopbackAddressProvider.h"
#include "platform/doubles/MemorySettingsStore.h"
#include "platform/doubles/RecordingMessagePresenter.h"

// Settings as stored before the main window loads them.
struct StoredSettings {
    explicit StoredSettings(std::uint32_t language) {
        store.keyExists = true;
        store.values["app_Language"] = language;
    }

    MemorySettingsStore store;
};

// A complete main window over doubles (loopback address, recorded message
// boxes, settings in memory), started and shown.
struct MainWindowFixture : StoredSettings {
    explicit MainWindowFixture(std::uint32_t language = 1) : StoredSettings(language) {
        dialog.OnInitDialog();
        dialog.show();
    }

    RecordingMessagePresenter messages;
    FixedSocketLayer socketLayer{true};
    LoopbackAddressProvider localAddress;
    PlatformServices services{store, messages, socketLayer, localAddress};
    CUlvexServerDlg dialog{services};
};
