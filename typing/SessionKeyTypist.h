#pragma once

#include <functional>
#include <memory>

#include "platform/keyboard/KeyTypist.h"
#include "platform/keyboard/SessionLock.h"

class KeyboardNotices;

// Makes one backend's typist; may return null where the backend is not built.
using KeyTypistFactory = std::function<std::unique_ptr<KeyTypist>()>;

struct KeyTypistBackends {
    KeyTypistFactory xtest;
    KeyTypistFactory virtualKeyboard;
    KeyTypistFactory shellExtension;
    KeyTypistFactory portal;
};

// Chooses, each time keyboard output is switched on, the backend that
// reaches the windows of this session, and types through it until output
// is switched off:
// - on X11, XTest;
// - on Wayland, the compositor, which reaches XWayland windows too: its
//   virtual keyboard where it offers one (wlroots), else the program's
//   GNOME Shell extension where it runs, else the desktop portal (GNOME,
//   KDE Plasma); XTest last, which reaches X11 windows only, and the user is
//   told so, once a run.
// While the session is locked, nothing is typed: the keys are dropped and the
// user is told, once a run.
class SessionKeyTypist : public KeyTypist {
public:
    SessionKeyTypist(KeyTypistBackends backends, bool wayland, KeyboardNotices& notices,
                     std::unique_ptr<SessionLock> lock = nullptr);

    // XDG_SESSION_TYPE=wayland, or WAYLAND_DISPLAY set (a session started
    // without a display manager has no session type).
    static bool IsWaylandSession();

    bool Open() override;
    std::size_t Type(std::u32string_view keys, const std::atomic<bool>& cancel) override;
    void Idle() override;
    void Close() override;
    bool Failed() const override;

private:
    KeyTypistBackends m_backends;
    bool m_wayland;
    KeyboardNotices& m_notices;
    std::unique_ptr<SessionLock> m_lock;
    std::unique_ptr<KeyTypist> m_active;
};
