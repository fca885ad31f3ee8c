#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/keyboard/KeyboardNotices.h"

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
//
// SendInput never waits: records are queued and typed in order by the
// backend. The queue is bounded; while IsFull, the caller stops reading text
// that would be typed, and reads again once the room callback has run.
class KeyboardInjector {
public:
    virtual ~KeyboardInjector() = default;
    virtual void SendInput(const KeyboardRecord& record) = 0;
    // The records of one received block, typed as one stretch: a typist
    // that has to bind characters binds all of the block's before it
    // presses any of its keys.
    virtual void SendBlock(std::span<const KeyboardRecord> records) {
        for (const KeyboardRecord& record : records) {
            SendInput(record);
        }
    }

    // Keyboard output switched on or off. On: get ready to type, so that the
    // first keys of a scan are not lost. Off: stop typing at once and drop
    // whatever is queued.
    virtual void SetEnabled(bool on) { (void)on; }
    // One of the program's own menus is open: typing waits between two keys,
    // keeping what is queued, until it closes. The keys would otherwise go
    // into the menu, where a scan's Return would choose an item.
    virtual void SetPaused(bool paused) { (void)paused; }
    // The program ends: stop typing at once, for good, dropping what is
    // queued; returns promptly however much was queued.
    virtual void Shutdown() {}
    // True while the queue holds as much as it may.
    virtual bool IsFull() const { return false; }
    // Runs, on the typing side's own thread, when a full queue has room again.
    virtual void SetRoomCallback(std::function<void()> onRoom) { (void)onRoom; }
    // Runs, on the typing side's own thread, with what the user must be told
    // about the desktop typed into; each notice once a run. An empty
    // listener stops listening.
    virtual void SetNoticeListener(std::function<void(KeyboardNotice)> onNotice) { (void)onNotice; }
};
