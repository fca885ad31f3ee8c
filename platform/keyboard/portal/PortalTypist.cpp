#include "platform/keyboard/portal/PortalTypist.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/keyboard/KeyboardNotices.h"
#include "platform/keyboard/portal/CapsLockLed.h"
#include "platform/keyboard/portal/RemoteDesktopPortal.h"
#include "platform/keyboard/portal/RestoreTokenFile.h"
#include "platform/keyboard/xkb/Keysyms.h"
#include "platform/parent_window/ParentWindow.h"

namespace {

// 300 ms was enough on an idle machine; the rest is for a busy one. Once a
// session, at its first scan.
constexpr std::chrono::milliseconds kKeyboardSettle{500};
// Switching off or Exit ends the wait within this.
constexpr std::chrono::milliseconds kCancelStep{10};

}  // namespace

PortalTypist::PortalTypist(KeyboardNotices* notices, std::filesystem::path tokenFile,
                           ParentWindow* parentWindow, std::filesystem::path leds)
    : m_notices(notices),
      m_tokenFile(std::move(tokenFile)),
      m_parentWindow(parentWindow),
      m_leds(std::move(leds)) {}

PortalTypist::~PortalTypist() {
    Close();
}

std::filesystem::path PortalTypist::DefaultTokenFile() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path folder;
    if (state != nullptr && state[0] == '/') {
        folder = state;
    } else if (home != nullptr) {
        folder = std::filesystem::path(home) / ".local" / "state";
    } else {
        return {};
    }
    return folder / "Orvane" / "Ulvex TCP Server V1.5" / "remote-desktop-token";
}

bool PortalTypist::Open() {
    Close();
    m_portal = std::make_unique<RemoteDesktopPortal>();
    // Without a parent the desktop may open its dialog behind the program's
    // window, where the user does not see it.
    const std::string parent = m_parentWindow != nullptr ? m_parentWindow->Handle() : "";
    if (!m_portal->Begin(m_tokenFile.empty() ? std::string() : ReadRestoreToken(m_tokenFile),
                         parent)) {
        m_portal.reset();
        return false;
    }
    // The layout as it is when output is switched on.
    m_layout.Load();
    m_state = State::kAwaitingGrant;
    return true;
}

std::size_t PortalTypist::Type(std::u32string_view keys, const std::atomic<bool>& cancel) {
    if (m_state == State::kAwaitingGrant && !AwaitGrant(cancel)) {
        return cancel ? 0 : keys.size();
    }
    if (m_state != State::kGranted) {
        return keys.size();
    }
    // Looked at once a batch: a scan is typed in the state the user left.
    const bool capsLightLit = CapsLockLit(m_leds);
    std::size_t done = 0;
    for (; done < keys.size() && !cancel; ++done) {
        const xkb_keysym_t wanted = KeysymForKey(keys[done]);
        if (wanted == XKB_KEY_NoSymbol) {
            continue;
        }
        // One that not every layout types is left out, or typed only while a
        // layout that has it is active: either way the user is told.
        const LayoutKeysyms::Choice choice = m_layout.For(wanted, capsLightLit);
        if (!choice.everyLayout) {
            Tell(KeyboardNotice::kLayoutCharactersOnly);
        }
        if (choice.send == XKB_KEY_NoSymbol) {
            continue;
        }
        // Cancel is looked at between keys only, so a press always gets its
        // release.
        if (!m_portal->SendKeysym(choice.send, true) || !m_portal->SendKeysym(choice.send, false)) {
            Stop();
            return keys.size();
        }
    }
    return done;
}

void PortalTypist::Idle() {
    if (m_state == State::kGranted) {
        m_layout.Load();
    }
}

void PortalTypist::Close() {
    if (m_portal) {
        m_portal->Close();
        m_portal.reset();
    }
    m_state = State::kClosed;
}

bool PortalTypist::AwaitGrant(const std::atomic<bool>& cancel) {
    switch (m_portal->AwaitStart(cancel)) {
        case RemoteDesktopPortal::Start::Cancelled:
            return false;
        case RemoteDesktopPortal::Start::Refused:
            // Refused, or the dialog closed without an answer: the user may
            // not know that nothing will be typed.
            m_state = State::kStopped;
            Tell(KeyboardNotice::kPermissionRefused);
            return true;
        case RemoteDesktopPortal::Start::Granted:
            break;
    }
    if (!m_portal->RestoreToken().empty() && !m_tokenFile.empty()) {
        WriteRestoreToken(m_tokenFile, m_portal->RestoreToken());
    }
    m_state = State::kGranted;
    // A new session loses the first keys sent to it: in a real GNOME Shell 43
    // its first key, or, with a key that types nothing sent first, still
    // the first three to five keys of the scan sent at once after it. The
    // desktop readies the session's keyboard a moment after its first key,
    // and the portal tells nothing of when: so a key that types nothing
    // goes first, and the scan waits a while after it.
    if (!m_portal->SendKeysym(XKB_KEY_Shift_L, true) ||
        !m_portal->SendKeysym(XKB_KEY_Shift_L, false)) {
        Stop();
        return true;
    }
    const auto ready = std::chrono::steady_clock::now() + kKeyboardSettle;
    while (std::chrono::steady_clock::now() < ready) {
        if (cancel) {
            return false;
        }
        std::this_thread::sleep_for(kCancelStep);
    }
    return true;
}

void PortalTypist::Stop() {
    m_state = State::kStopped;
    // The session ended from the desktop is a grant withdrawn; anything else
    // is a portal that stopped answering.
    Tell(m_portal->SessionClosed() ? KeyboardNotice::kPermissionRefused
                                   : KeyboardNotice::kTypingStopped);
}

void PortalTypist::Tell(KeyboardNotice notice) {
    if (m_notices != nullptr) {
        m_notices->Post(notice);
    }
}
