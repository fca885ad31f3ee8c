#include <QApplication>
#include <memory>

#include "app/CUlvexServerApp.h"
#include "platform/keyboard/TypingQueue.h"
#include "platform/keyboard/XTestKeyTypist.h"
#include "platform/linux/InterfaceAddressProvider.h"
#include "platform/linux/LocaleAnsiCodePage.h"
#include "platform/linux/PosixSocketLayer.h"
#include "platform/linux/XdgAutostartEntry.h"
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
    InterfaceAddressProvider localAddress;
    TypingQueue keyboard(std::make_unique<XTestKeyTypist>());
    LocaleAnsiCodePageProvider ansiCodePage;
    QtFileChooser fileChooser;
    XdgAutostartEntry logonStart(XdgAutostartEntry::DefaultFilePath());
    PlatformServices services{settingsStore, messages,     socketLayer, localAddress,
                              keyboard,      ansiCodePage, fileChooser, logonStart};

    CUlvexServerApp app(services);
    app.InitInstance();
    return app.ExitInstance();
}
