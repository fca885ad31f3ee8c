/*
 * Turns keyboard records into keys and types them on a thread of its own. Callers change the queue
 * and the flags under m_mutex and wake Run, which takes a batch, releases the mutex while the
 * typist works, then looks at the flags again. m_cancel is atomic because the typist reads it
 * while the mutex is free. Keys are numbered over the queue's life, m_taken being the number of
 * the front key, so that the bounds of a block stay valid as keys leave.
 */
#include "typing/TypingQueue.h"

#include <algorithm>
#include <string>
#include <utility>

#include "text/Utf16.h"

namespace {

constexpr std::uint16_t kVirtualReturn = 13;

}  // namespace

TypingQueue::TypingQueue(std::unique_ptr<KeyTypist> typist, std::size_t capacity,
                         std::chrono::milliseconds quiet)
    : m_typist(std::move(typist)),
      m_capacity(capacity),
      m_lowWater(capacity / 2),
      m_quiet(quiet),
      m_thread([this] { Run(); }) {}

TypingQueue::~TypingQueue() {
    Shutdown();
    m_thread.join();
}

void TypingQueue::SendInput(const KeyboardRecord& record) {
    std::lock_guard lock(m_mutex);
    Push(record);
}

void TypingQueue::SendBlock(std::span<const KeyboardRecord> records) {
    std::lock_guard lock(m_mutex);
    // The number the next key will get. With m_taken at 100 and 20 keys queued, a block of 5 keys
    // runs from 120 to 125, the end excluded.
    const std::uint64_t begin = m_taken + m_queue.size();
    for (const KeyboardRecord& record : records) {
        Push(record);
    }
    const std::uint64_t end = m_taken + m_queue.size();
    if (end - begin > 1) {
        m_blocks.push_back({begin, end});
    }
}

void TypingQueue::Push(const KeyboardRecord& record) {
    if (record.type != INPUT_KEYBOARD || (record.dwFlags & KEYEVENTF_KEYUP) != 0) {
        return;
    }
    // A pause is not tested: keys sent during one are queued and wait for its end.
    if (!m_enabled || m_stopping || !m_canType) {
        return;
    }
    char32_t key = 0;
    if ((record.dwFlags & KEYEVENTF_UNICODE) == 0) {
        if (record.wVk != kVirtualReturn) {
            return;
        }
        key = kReturnKey;
    } else {
        const char16_t unit = char16_t(record.wScan);
        // Each Unicode record uses up the stored high half, so it pairs only with a low half in
        // the next one: D83D then DE00 gives U+1F600, D83D then 0041 gives U+0041 alone.
        const char16_t high = std::exchange(m_highSurrogate, 0);
        if (IsHighSurrogate(unit)) {
            m_highSurrogate = unit;
            return;
        }
        if (IsLowSurrogate(unit)) {
            if (high == 0) {
                return;
            }
            key = SurrogatePairToCodePoint(high, unit);
        } else {
            key = unit;
        }
    }
    m_queue.push_back(key);
    if (m_queue.size() >= m_capacity) {
        m_full = true;
    }
    if (m_queue.size() == 1) {
        m_wake.notify_one();
    }
}

std::size_t TypingQueue::NextBatchSize() {
    // Done here, not when the keys are taken, because Run may put keys back and lower m_taken
    // again.
    while (!m_blocks.empty() && m_blocks.front().end <= m_taken) {
        m_blocks.pop_front();
    }
    // With m_taken at 0, 3000 keys queued and a block from 1000 to 1100, the cut moves from 1024
    // back to 1000, and the block starts the next batch. A block from 0 to 2000 moves it forward
    // to 2000.
    std::uint64_t cut = m_taken + std::min(m_queue.size(), kBatch);
    for (const Block& block : m_blocks) {
        if (block.begin >= cut) {
            break;
        }
        if (block.end > cut) {
            // The cut falls inside this block: before it, or after it when
            // it is the first.
            cut = block.begin > m_taken ? block.begin : block.end;
            break;
        }
    }
    return std::size_t(cut - m_taken);
}

void TypingQueue::SetEnabled(bool on) {
    std::lock_guard lock(m_mutex);
    if (m_stopping || m_enabled == on) {
        return;
    }
    m_enabled = on;
    if (on) {
        // A typist that failed or could not open gets another chance: what
        // comes while it opens is queued, as the first time.
        m_canType = true;
    } else {
        // Stops the batch the typist already has, which DropQueued cannot reach.
        m_cancel = true;
        DropQueued();
    }
    m_wake.notify_one();
}

void TypingQueue::SetPaused(bool paused) {
    std::lock_guard lock(m_mutex);
    if (m_paused == paused) {
        return;
    }
    m_paused = paused;
    if (paused) {
        m_cancel = true;
    }
    m_wake.notify_one();
}

void TypingQueue::Shutdown() {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    m_cancel = true;
    DropQueued();
    m_wake.notify_one();
}

bool TypingQueue::IsFull() const {
    std::lock_guard lock(m_mutex);
    return m_full;
}

void TypingQueue::SetRoomCallback(std::function<void()> onRoom) {
    std::lock_guard lock(m_callbackMutex);
    m_onRoom = std::move(onRoom);
}

// With m_mutex held.
void TypingQueue::DropQueued() {
    // Dropped keys count as taken, so that numbers are not used twice.
    m_taken += m_queue.size();
    m_blocks.clear();
    m_queue.clear();
    m_queue.shrink_to_fit();
    m_highSurrogate = 0;
    if (m_full) {
        m_full = false;
        // Left to Run, which calls it without m_mutex, so that the callback may ask IsFull without
        // a deadlock.
        m_roomOwed = true;
    }
}

void TypingQueue::CallRoomCallback() {
    // The callback must not call SetRoomCallback, which locks this same mutex.
    std::lock_guard lock(m_callbackMutex);
    if (m_onRoom) {
        m_onRoom();
    }
}

// Each step that releases the mutex starts the loop over, since the flags may have changed
// meanwhile.
void TypingQueue::Run() {
    std::unique_lock lock(m_mutex);
    bool open = false;  // Open called, Close not yet
    bool idle = true;   // nothing typed since the typist was opened or told it is idle
    std::u32string batch;
    for (;;) {
        if (m_roomOwed && !m_stopping) {
            m_roomOwed = false;
            lock.unlock();
            CallRoomCallback();
            lock.lock();
            continue;
        }
        if (m_stopping) {
            break;
        }
        if (m_enabled != open) {
            lock.unlock();
            bool canType = true;
            if (open) {
                m_typist->Close();
            } else {
                canType = m_typist->Open();
            }
            lock.lock();
            // Follows m_enabled even when Open failed, or the loop would try again at once;
            // m_canType then keeps keys out until output is switched on anew.
            open = !open;
            idle = true;
            if (open) {
                m_canType = canType;
                if (!canType) {
                    DropQueued();
                }
            }
            continue;
        }
        if (open && !m_queue.empty() && !m_paused) {
            // A cancel set before this point has emptied the queue already;
            // one set later must stop this batch.
            m_cancel = false;
            const std::size_t count = NextBatchSize();
            m_taken += count;
            batch.assign(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(count));
            m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(count));
            // At the default capacity, a queue that filled at 65536 keys has room again at 32768.
            const bool room = m_full && m_queue.size() <= m_lowWater;
            if (room) {
                m_full = false;
            }
            lock.unlock();
            if (room) {
                CallRoomCallback();
            }
            const std::size_t typed = std::min(m_typist->Type(batch, m_cancel), batch.size());
            const bool failed = m_typist->Failed();
            lock.lock();
            idle = false;
            // If 40 of 100 keys were typed, 60 go back and m_taken falls by 60, so that they
            // regain their numbers. After a switch-off or shutdown the rest is discarded.
            if (m_paused && m_enabled && !m_stopping && typed < batch.size()) {
                // Typed once the pause ends, before whatever came after.
                m_queue.insert(m_queue.begin(), batch.begin() + std::ptrdiff_t(typed), batch.end());
                m_taken -= batch.size() - typed;
            }
            if (failed) {
                m_canType = false;
                DropQueued();
            }
            continue;
        }
        // Must cover each condition the loop acts on, or the thread would sleep through it.
        const auto woken = [this, open] {
            return m_stopping || m_roomOwed || m_enabled != open ||
                   (open && !m_queue.empty() && !m_paused);
        };
        if (open && !idle) {
            if (!m_wake.wait_for(lock, m_quiet, woken)) {
                lock.unlock();
                m_typist->Idle();
                lock.lock();
                // Makes the next wait untimed, so that Idle is called once for each quiet spell.
                idle = true;
            }
        } else {
            m_wake.wait(lock, woken);
        }
    }
    lock.unlock();
    if (open) {
        m_typist->Close();
    }
}
