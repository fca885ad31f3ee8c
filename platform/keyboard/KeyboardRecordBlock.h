#pragma once

#include <vector>

#include "platform/keyboard/KeyboardInjector.h"

// Gathers the records of one received block while it is decoded, so that
// they reach the injector together.
class KeyboardRecordBlock : public KeyboardInjector {
public:
    void SendInput(const KeyboardRecord& record) override { m_records.push_back(record); }
    void SendTo(KeyboardInjector& injector) {
        if (!m_records.empty()) {
            injector.SendBlock(m_records);
            m_records.clear();
        }
    }

private:
    std::vector<KeyboardRecord> m_records;
};
