#pragma once

class AnsiCodePageProvider;
class FileChooser;
class KeyboardInjector;
class LocalAddressProvider;
class LogonStartEntry;
class MessagePresenter;
class SettingsStore;
class SocketLayer;

// The outside world as the main window reaches it; tests hand in doubles.
struct PlatformServices {
    SettingsStore& settingsStore;
    MessagePresenter& messages;
    SocketLayer& socketLayer;
    LocalAddressProvider& localAddress;
    KeyboardInjector& keyboard;
    AnsiCodePageProvider& ansiCodePage;
    FileChooser& fileChooser;
    LogonStartEntry& logonStart;
};
