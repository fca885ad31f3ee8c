#pragma once

#include <string>

// The per-user entry that makes the system start the program at logon.
class LogonStartEntry {
public:
    virtual ~LogonStartEntry() = default;
    virtual bool Exists() = 0;
    // Creates or replaces the entry so that it starts the program at programPath.
    virtual bool Write(const std::string& programPath) = 0;
    virtual void Remove() = 0;
};
