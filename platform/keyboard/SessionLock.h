#pragma once

// Whether the user's session is locked. Keys typed then go into the lock
// screen's password field: a scan that ends in Return is a failed unlock
// attempt, and a few of them can lock the account.
class SessionLock {
public:
    virtual ~SessionLock() = default;
    // Asked from the typing thread before each stretch of typing; false
    // when it cannot be told.
    virtual bool IsLocked() = 0;
};
