#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>

#include "app/CUlvexServerDlg.h"
#include "platform/doubles/FixedAnsiCodePage.h"
#include "platform/doubles/FixedSocketLayer.h"
#include "platform/doubles/LoopbackNetwork.h"
#include "platform/doubles/MemorySettingsStore.h"
#include "platform/doubles/RecordingKeyboardInjector.h"
#include "platform/doubles/RecordingMessagePresenter.h"
#include "platform/doubles/ScriptedFileChooser.h"
#include "platform/linux/XdgAutostartEntry.h"

class ReceivedText;
class ReceivedTextView;

// The main window with a way to watch it work: it times each accept and
// tells the driver after each received block, once the block is in the view
// and the save file. Nothing else about the window changes.
class ObservedWindow : public CUlvexServerDlg {
public:
    using CUlvexServerDlg::CUlvexServerDlg;

    void AcceptClient() override;
    void OnClientData(MyEchoSocket& connection) override;

    std::function<void()> afterBlock;
    std::uint64_t accepts = 0;
    double acceptSeconds = 0;  // spent in AcceptClient, all accepts together
};

// The real main window over the doubles the tests use: settings in memory
// (English, ASCII, keyboard output off), loopback address, recorded message
// boxes and keystrokes. Needs a QApplication (offscreen is enough).
class BenchWindow {
public:
    BenchWindow();

    // Starts the server on a port the system chooses and returns that port.
    std::uint16_t Listen();
    void ShowServerPage();
    void ShowReceivedPage();
    // Types path into field 1016 and ticks box 1015, as a user does.
    void SaveTo(const QString& path);
    // Unticks box 1015.
    void StopSaving();
    // Button 1013.
    void ClearReceived();
    // Turns the scan log on in path through the Settings menu and its file
    // chooser, as a user does; false when it did not turn on.
    bool LogScansTo(const QString& path);
    // The same item again turns the log off.
    void StopLoggingScans();

    int ListRows() const;
    int ComboRows() const;
    QString CountText() const;
    ReceivedText& Text();
    ReceivedTextView& View();
    ObservedWindow& Window() { return window; }
    const std::vector<std::string>& Messages() const { return messages.messages; }

private:
    MemorySettingsStore store;
    RecordingMessagePresenter messages;
    FixedSocketLayer socketLayer{true};
    LoopbackNetwork network;
    RecordingKeyboardInjector keyboard;
    FixedAnsiCodePage ansiCodePage{1252};
    ScriptedFileChooser fileChooser;
    QTemporaryDir configFolder;
    XdgAutostartEntry logonStart{configFolder.filePath("autostart/ulvex-tcp-server.desktop")};
    PlatformServices services{store,    messages,     socketLayer, network,
                              keyboard, ansiCodePage, fileChooser, logonStart};
    ObservedWindow window{services};
};

// What the drivers need before QApplication exists: the offscreen platform
// (unless another is asked for) and fresh configuration and runtime folders,
// removed at the end, so that no user's settings or autostart entries are
// touched.
class BenchEnvironment {
public:
    BenchEnvironment();

private:
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
};

// Runs the event loop until done() holds, for at most timeoutMs; returns
// whether done() held. Waits for events rather than spinning.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
