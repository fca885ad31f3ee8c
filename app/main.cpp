#include <QApplication>

#include "app/CUlvexServerApp.h"
#include "app/SessionKeyboard.h"
#include "platform/keyboard/KeyboardNotices.h"
#include "platform/linux/LinuxNetworkInterfaces.h"
#include "platform/linux/LocaleAnsiCodePage.h"
#include "platform/linux/PosixSocketLayer.h"
#include "platform/linux/XdgAutostartEntry.h"
#include "platform/parent_window/PublishedParentWindow.h"
#include "platform/qt/IniSettingsStore.h"
#include "platform/qt/QtFileChooser.h"
#include "platform/qt/QtMessagePresenter.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The window hides into the tray and boxes open and close while it is
    // hidden; only the window's own Exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    IniSettingsStore settingsStore(IniSettingsStore::DefaultFilePath());
    QtMessagePresenter messages;
    PosixSocketLayer socketLayer;
    LinuxNetworkInterfaces network;
    // Typing through the backend that reaches this session's windows.
    KeyboardNotices keyboardNotices;
    // The desktop's permission dialog for typing stands over the main window.
    PublishedParentWindow parentWindow;
    SessionKeyboard keyboard(keyboardNotices, parentWindow);
    LocaleAnsiCodePageProvider ansiCodePage;
    QtFileChooser fileChooser;
    XdgAutostartEntry logonStart(XdgAutostartEntry::DefaultFilePath());
    PlatformServices services{settingsStore, messages,     socketLayer, network,
                              keyboard,      ansiCodePage, fileChooser, logonStart};

    CUlvexServerApp app(services, &parentWindow);
    app.InitInstance();
    return app.ExitInstance();
}
