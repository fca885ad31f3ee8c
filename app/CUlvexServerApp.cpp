/*
 * Brings up the sockets, then builds the main window and runs it in DoModal() until it closes. The
 * helpers that act on the window or the keyboard are locals declared after the dialog, so they are
 * destroyed before it. Without a socket layer no window is created at all.
 */
#include "app/CUlvexServerApp.h"

#include <optional>

#include "app/CUlvexServerDlg.h"
#include "app/MenuTypingPause.h"
#include "platform/MessagePresenter.h"
#include "platform/SocketLayer.h"
#include "platform/keyboard/KeyboardInjector.h"
#include "platform/parent_window/PublishedParentWindow.h"
#include "platform/parent_window/qt/WindowHandlePublisher.h"
#include "platform/qt/QuitSignals.h"
#include "resources/ResourceIds.h"
#include "resources/ResourceTypes.h"

bool CUlvexServerApp::InitInstance() {
    if (!m_services.socketLayer.Initialize()) {
        // Always in English: the settings that choose the language are not read yet.
        m_services.messages.ShowMessage(LoadResourceString(IDS_INIT_FAILED));
        return false;
    }
    CUlvexServerDlg dialog(m_services);
    KeyboardInjector& keyboard = m_services.keyboard;
    const QuitSignals quitSignals([&keyboard] { keyboard.Shutdown(); },
                                  [&dialog] { dialog.Quit(); });
    const MenuTypingPause menuTypingPause(m_services.keyboard);
    // Stays empty when no parent window was given; otherwise it is destroyed before the dialog it
    // was built on.
    std::optional<WindowHandlePublisher> windowHandle;
    if (m_parentWindow != nullptr) {
        windowHandle.emplace(dialog, *m_parentWindow);
    }
    dialog.DoModal();
    return false;
}

int CUlvexServerApp::ExitInstance() {
    return 0;
}
