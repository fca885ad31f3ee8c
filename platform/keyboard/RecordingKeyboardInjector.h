#pragma once

#include <functional>
#include <vector>

#include "platform/keyboard/KeyboardInjector.h"

// Keeps every record it is sent, in order. onRecord, when set, runs as each
// record arrives, so a test can look at its own state at that moment.
class RecordingKeyboardInjector : public KeyboardInjector {
public:
    void SendInput(const KeyboardRecord& record) override;
    void SetNoticeListener(std::function<void(KeyboardNotice)> onNotice) override {
        noticeListener = std::move(onNotice);
    }

    std::vector<KeyboardRecord> records;
    std::function<void(const KeyboardRecord&)> onRecord;
    // What the window listens with; a test calls it as a backend would.
    std::function<void(KeyboardNotice)> noticeListener;
};
