#include <QApplication>

#include "app/CUlvexServerApp.h"
#include "platform/linux/InterfaceAddressProvider.h"
#include "platform/linux/PosixSocketLayer.h"
#include "platform/qt/IniSettingsStore.h"
#include "platform/qt/QtMessagePresenter.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    IniSettingsStore settingsStore(IniSettingsStore::DefaultFilePath());
    QtMessagePresenter messages;
    PosixSocketLayer socketLayer;
    InterfaceAddressProvider localAddress;
    PlatformServices services{settingsStore, messages, socketLayer, localAddress};

    CUlvexServerApp app(services);
    app.InitInstance();
    return app.ExitInstance();
}
