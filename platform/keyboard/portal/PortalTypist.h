#pragma once

#include <filesystem>
#include <memory>

#include "platform/keyboard/KeyTypist.h"
#include "platform/keyboard/KeyboardNotices.h"
#include "platform/keyboard/portal/LayoutKeysyms.h"

class ParentWindow;
class RemoteDesktopPortal;

// Types through the XDG desktop portal's RemoteDesktop interface, the way a
// desktop program reaches GNOME and KDE Plasma on Wayland.
//
// The desktop asks the user, in a dialog of its own, whether the program
// may type; the dialog stands over the program's main window where the
// window is shown. From version 2 of the interface the grant is kept as a restore
// token in a file of the program's own, and shown again to the desktop next
// time so that it need not ask again; version 1 keeps no grant, and the
// desktop asks at every start. The session stays open while keyboard output
// is on: a new one would ask again where the desktop keeps no grant.
//
// A refused or dismissed permission, or a session the desktop ends, is told
// once a run, and the typist has failed until output is switched off and on,
// which asks again. Each key is sent once the desktop has taken the one
// before (RemoteDesktopKeyboard), so keys keep their order and no release
// overtakes its press.
//
// These desktops type a keysym only through a key of the active layout and
// drop any other without a word, and a program without the focus is not told
// which layout is active: a character of none of the keymap's layouts is left
// out, one missing from some is typed, and either way the user is told, once
// a run. Nor is it told the user's locks: Caps Lock is read from the
// keyboards' lights, and the keysyms are chosen so that it changes nothing
// of what arrives.
class PortalTypist : public KeyTypist {
public:
    // notices and parentWindow may be null. tokenFile: where the restore
    // token is kept; leds: where the keyboards' lights are shown
    // (CapsLockLit).
    PortalTypist(KeyboardNotices* notices, std::filesystem::path tokenFile,
                 ParentWindow* parentWindow = nullptr,
                 std::filesystem::path leds = "/sys/class/leds");
    ~PortalTypist() override;

    // $XDG_STATE_HOME (default ~/.local/state)/Orvane/Ulvex TCP Server V1.5/remote-desktop-token
    static std::filesystem::path DefaultTokenFile();

    // False without a session bus or a portal that offers a keyboard. The
    // permission dialog, where the desktop shows one, is answered while the
    // first keys wait (in Type), so that switching off or Exit can end the
    // wait.
    bool Open() override;
    std::size_t Type(std::u32string_view keys, const std::atomic<bool>& cancel) override;
    // Reads the layout afresh: the user may have switched it since.
    void Idle() override;
    void Close() override;
    // Refused, or the session ended: nothing is typed until Open again.
    bool Failed() const override { return m_state == State::kStopped; }

private:
    enum class State { kClosed, kAwaitingGrant, kGranted, kStopped };
    bool AwaitGrant(const std::atomic<bool>& cancel);
    // A key was not taken: the session is gone or the portal stopped
    // answering.
    void Stop();
    void Tell(KeyboardNotice notice);

    KeyboardNotices* m_notices;
    std::filesystem::path m_tokenFile;
    ParentWindow* m_parentWindow;
    std::filesystem::path m_leds;
    std::unique_ptr<RemoteDesktopPortal> m_portal;
    LayoutKeysyms m_layout;
    State m_state = State::kClosed;
};
