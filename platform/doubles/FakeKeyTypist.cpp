/*
 * Logs each call in the shared record and appends typed keys to it one at a time, under its mutex.
 * Each change signals the record's condition variable, which wakes a test blocked in WaitFor. The
 * record must outlive the typists, which hold only a reference.
 */
#include "platform/doubles/FakeKeyTypist.h"

#include <cctype>
#include <thread>
#include <utility>

std::string FakeKeyTypist::Record::CallLetters() const {
    std::string letters;
    for (const std::string& call : calls) {
        letters += char(std::toupper(static_cast<unsigned char>(call[0])));
    }
    return letters;
}

bool FakeKeyTypist::Record::WaitFor(const std::function<bool()>& done,
                                    std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    // done runs with the mutex held, so it must not lock it again.
    return changed.wait_for(lock, timeout, done);
}

FakeKeyTypist::FakeKeyTypist(Record& record, std::string name, bool canOpen)
    : m_record(record), m_name(std::move(name)), m_canOpen(canOpen) {}

// The caller holds the record's mutex.
void FakeKeyTypist::Note(const char* call) {
    m_record.calls.push_back(m_name.empty() ? std::string(call) : call + (" " + m_name));
    m_record.changed.notify_all();
}

bool FakeKeyTypist::Open() {
    std::lock_guard lock(m_record.mutex);
    Note("open");
    return m_canOpen && m_record.canOpen;
}

std::size_t FakeKeyTypist::Type(std::u32string_view keys, const std::atomic<bool>& cancel) {
    {
        std::lock_guard lock(m_record.mutex);
        Note("type");
    }
    std::size_t typed = 0;
    for (char32_t key : keys) {
        std::unique_lock lock(m_record.mutex);
        // Setting cancel does not wake this wait by itself; changed must be notified too.
        m_record.changed.wait(lock, [&] { return m_record.gateOpen || cancel; });
        if (cancel) {
            break;
        }
        if (m_record.stopped) {
            ++m_record.typedAfterStop;
        }
        m_record.typed += key;
        ++typed;
        m_record.changed.notify_all();
        // Copied under the mutex, because the sleep runs unlocked to let the test read the record
        // between keys.
        const auto perKey = m_record.perKey;
        lock.unlock();
        std::this_thread::sleep_for(perKey);
    }
    return typed;
}

void FakeKeyTypist::Idle() {
    std::lock_guard lock(m_record.mutex);
    Note("idle");
}

void FakeKeyTypist::Close() {
    std::lock_guard lock(m_record.mutex);
    Note("close");
}
