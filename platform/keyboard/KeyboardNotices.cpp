#include "platform/keyboard/KeyboardNotices.h"

// Waiting notices are delivered on the calling thread, in enum order. The mutex stays held, so a
// listener that calls Post or SetListener would deadlock.
void KeyboardNotices::SetListener(Listener listener) {
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
    if (m_listener) {
        for (const KeyboardNotice notice : m_waiting) {
            m_listener(notice);
        }
        m_waiting.clear();
    }
}

void KeyboardNotices::Post(KeyboardNotice notice) {
    std::lock_guard lock(m_mutex);
    // Repeats stop here, even while the first still waits.
    if (!m_posted.insert(notice).second) {
        return;
    }
    if (m_listener) {
        m_listener(notice);
    } else {
        m_waiting.insert(notice);
    }
}
