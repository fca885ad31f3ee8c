/*
 * Wires the program's keyboard output together: the constructor hands the typing queue a session
 * typist, which holds one factory for each of four backends and a session lock over D-Bus. The
 * same notices object goes to three of the backends and to the session typist, and
 * SetNoticeListener sets the listener on it.
 */
#include "app/SessionKeyboard.h"

#include "platform/keyboard/KeyboardNotices.h"
#include "platform/keyboard/gnome/ShellExtensionTypist.h"
#include "platform/keyboard/lock/DBusSessionLock.h"
#include "platform/keyboard/portal/PortalTypist.h"
#include "platform/keyboard/wayland/VirtualKeyboardTypist.h"
#include "platform/keyboard/x11/XTestKeyTypist.h"
#include "typing/SessionKeyTypist.h"

namespace {

std::unique_ptr<KeyTypist> SessionTypist(KeyboardNotices& notices, ParentWindow& parentWindow) {
    // The factories capture by reference and can run after this function has returned, so notices
    // and parentWindow are used through them for as long as the typist lives.
    KeyTypistBackends backends{
        .xtest = [&notices] { return std::make_unique<XTestKeyTypist>(&notices); },
        .virtualKeyboard = [] { return std::make_unique<VirtualKeyboardTypist>(); },
        .shellExtension = [&notices] { return std::make_unique<ShellExtensionTypist>(&notices); },
        .portal =
            [&notices, &parentWindow] {
                return std::make_unique<PortalTypist>(&notices, PortalTypist::DefaultTokenFile(),
                                                      &parentWindow);
            },
    };
    return std::make_unique<SessionKeyTypist>(std::move(backends),
                                              SessionKeyTypist::IsWaylandSession(), notices,
                                              std::make_unique<DBusSessionLock>());
}

}  // namespace

// The base is built before m_notices is bound, so the typist takes the constructor's parameter.
SessionKeyboard::SessionKeyboard(KeyboardNotices& notices, ParentWindow& parentWindow)
    : TypingQueue(SessionTypist(notices, parentWindow)), m_notices(notices) {}

void SessionKeyboard::SetNoticeListener(std::function<void(KeyboardNotice)> onNotice) {
    m_notices.SetListener(std::move(onNotice));
}
