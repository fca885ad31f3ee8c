#pragma once

class LocalAddressProvider;
class MessagePresenter;
class SettingsStore;
class SocketLayer;

// The outside world as the main window reaches it; tests hand in doubles.
struct PlatformServices {
    SettingsStore& settingsStore;
    MessagePresenter& messages;
    SocketLayer& socketLayer;
    LocalAddressProvider& localAddress;
};
