#pragma once

#include <functional>
#include <mutex>
#include <set>

// What keyboard output has to tell the user about the desktop it types into.
enum class KeyboardNotice {
    // On Wayland, only XTest was left: only X11 windows receive the keys.
    kX11WindowsOnly,
    // The desktop types only the characters of the current keyboard layout,
    // and one that is not was left out.
    kLayoutCharactersOnly,
    // The display that keys went to cannot be reached any more; keyboard
    // output types nothing until it is switched off and on again.
    kTypingStopped,
    // The session is locked: what arrived meanwhile was not typed.
    kSessionLocked,
    // The program's GNOME Shell extension is installed but not enabled: the
    // user is told how to enable it.
    kShellExtensionDisabled,
    // The desktop refused keyboard output, the permission dialog was closed
    // without an answer, or the desktop ended it: nothing is typed until
    // output is switched off and on, which asks again.
    kPermissionRefused,
};

// Carries notices from the typing thread to whoever shows them, each notice
// once a run. A notice posted before anyone listens waits for the listener.
class KeyboardNotices {
public:
    using Listener = std::function<void(KeyboardNotice)>;

    // The listener runs on the thread that posts; it must carry the notice
    // to its own thread. An empty one stops listening.
    void SetListener(Listener listener);
    void Post(KeyboardNotice notice);

private:
    std::mutex m_mutex;
    Listener m_listener;
    std::set<KeyboardNotice> m_posted;
    std::set<KeyboardNotice> m_waiting;
};
