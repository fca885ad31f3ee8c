#pragma once

#include <xkbcommon/xkbcommon.h>

// Where a granted remote-desktop session sends its keys. Today that is the
// portal's own NotifyKeyboardKeysym; where libei is available (Debian 13 on),
// a sender over the descriptor of the portal's ConnectToEIS would stand here
// in its place, with the same grant and session.
class RemoteDesktopKeyboard {
public:
    virtual ~RemoteDesktopKeyboard() = default;
    // Returns once the desktop has taken the key, so that keys arrive in the
    // order sent. False once the session is gone or the desktop did not
    // answer; the key may be lost then.
    virtual bool SendKeysym(xkb_keysym_t keysym, bool pressed) = 0;
};
