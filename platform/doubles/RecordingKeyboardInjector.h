#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/keyboard/KeyboardInjector.h"

// Keeps every record it is sent, in order. onRecord, when set, runs as each
// record arrives, so a test can look at its own state at that moment. It is
// full while the test says so, and keeps the room callback for the test to
// call.
class RecordingKeyboardInjector : public KeyboardInjector {
public:
    void SendInput(const KeyboardRecord& record) override;
    void SetNoticeListener(std::function<void(KeyboardNotice)> onNotice) override {
        noticeListener = std::move(onNotice);
    }
    void SetEnabled(bool on) override { enabledCalls.push_back(on); }
    void Shutdown() override { ++shutdowns; }
    bool IsFull() const override { return full; }
    void SetRoomCallback(std::function<void()> callback) override { onRoom = std::move(callback); }

    std::vector<KeyboardRecord> records;
    std::function<void(const KeyboardRecord&)> onRecord;
    std::vector<bool> enabledCalls;
    int shutdowns = 0;
    std::atomic<bool> full = false;
    std::function<void()> onRoom;
    // What the window listens with; a test calls it as a backend would.
    std::function<void(KeyboardNotice)> noticeListener;
};
