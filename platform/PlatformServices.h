#pragma once

class AnsiCodePageProvider;
class FileChooser;
class KeyboardInjector;
class LogonStartEntry;
class MessagePresenter;
class NetworkInterfaces;
class SettingsStore;
class SocketLayer;

// The outside world as the main window reaches it; tests hand in doubles.
struct PlatformServices {
    SettingsStore& settingsStore;
    MessagePresenter& messages;
    SocketLayer& socketLayer;
    NetworkInterfaces& network;
    KeyboardInjector& keyboard;
    AnsiCodePageProvider& ansiCodePage;
    FileChooser& fileChooser;
    LogonStartEntry& logonStart;
};
