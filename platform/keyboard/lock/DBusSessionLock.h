#pragma once

#include "platform/keyboard/SessionLock.h"

struct sd_bus;

// Asks the session's login manager (logind's LockedHint of this process's
// session, on the system bus) and the screen saver (its active state, on
// the session bus, under the freedesktop and the GNOME names and GNOME
// Shell's own). Either saying so means locked; a service that is missing or
// does not answer within a moment says nothing. The buses are opened on
// first use, on the thread that asks.
class DBusSessionLock : public SessionLock {
public:
    DBusSessionLock() = default;
    ~DBusSessionLock() override;
    DBusSessionLock(const DBusSessionLock&) = delete;
    DBusSessionLock& operator=(const DBusSessionLock&) = delete;

    bool IsLocked() override;

private:
    sd_bus* m_system = nullptr;
    sd_bus* m_session = nullptr;
    bool m_opened = false;
};
