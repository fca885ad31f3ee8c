/*
 * Tries the backends in order when output is opened and keeps the first that opens as m_active, to
 * which the other calls are forwarded. With no active backend, Type reports the keys as done and
 * Failed is false. On Wayland, ending up with xtest also posts a notice.
 */
#include "typing/SessionKeyTypist.h"

#include <cstdlib>
#include <string_view>

#include "platform/keyboard/KeyboardNotices.h"

SessionKeyTypist::SessionKeyTypist(KeyTypistBackends backends, bool wayland,
                                   KeyboardNotices& notices, std::unique_ptr<SessionLock> lock)
    : m_backends(std::move(backends)),
      m_wayland(wayland),
      m_notices(notices),
      m_lock(std::move(lock)) {}

bool SessionKeyTypist::IsWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type != nullptr && std::string_view(type) == "wayland") ||
           (display != nullptr && display[0] != '\0');
}

bool SessionKeyTypist::Open() {
    // Ends the backend of an earlier Open, so that two are not active at once.
    Close();
    auto tryOpen = [this](const KeyTypistFactory& make) {
        if (make) {
            m_active = make();
        }
        if (m_active && !m_active->Open()) {
            m_active.reset();
        }
        // An empty factory, one that returns null and a typist that fails to open all count alike:
        // the next backend is tried.
        return m_active != nullptr;
    };
    if (m_wayland && (tryOpen(m_backends.virtualKeyboard) || tryOpen(m_backends.shellExtension) ||
                      tryOpen(m_backends.portal))) {
        return true;
    }
    if (!tryOpen(m_backends.xtest)) {
        return false;
    }
    if (m_wayland) {
        m_notices.Post(KeyboardNotice::kX11WindowsOnly);
    }
    return true;
}

std::size_t SessionKeyTypist::Type(std::u32string_view keys, const std::atomic<bool>& cancel) {
    if (m_lock && m_lock->IsLocked()) {
        m_notices.Post(KeyboardNotice::kSessionLocked);
        // The full count tells the caller that no keys are left over to type again.
        return keys.size();
    }
    return m_active ? m_active->Type(keys, cancel) : keys.size();
}

void SessionKeyTypist::Idle() {
    if (m_active) {
        m_active->Idle();
    }
}

void SessionKeyTypist::Close() {
    if (m_active) {
        m_active->Close();
        m_active.reset();
    }
}

bool SessionKeyTypist::Failed() const {
    return m_active && m_active->Failed();
}
