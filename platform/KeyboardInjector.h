#pragma once

#include <cstdint>

// One keyboard input record, laid out as the keyboard part of a SendInput record.
struct KeyboardRecord {
    std::uint32_t type = 0;
    std::uint16_t wVk = 0;
    std::uint16_t wScan = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t time = 0;
    std::uintptr_t dwExtraInfo = 0;

    friend bool operator==(const KeyboardRecord&, const KeyboardRecord&) = default;
};

inline constexpr std::uint32_t INPUT_KEYBOARD = 1;
inline constexpr std::uint32_t KEYEVENTF_KEYUP = 0x0002;
inline constexpr std::uint32_t KEYEVENTF_UNICODE = 0x0004;

// Injects keyboard records into whatever window has the keyboard focus, one
// record per call. A record the system refuses is lost without a report.
class KeyboardInjector {
public:
    virtual ~KeyboardInjector() = default;
    virtual void SendInput(const KeyboardRecord& record) = 0;
};
