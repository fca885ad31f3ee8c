#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/keyboard/KeyTypist.h"
#include "platform/keyboard/KeyboardInjector.h"

// The program's keyboard injector, whatever the backend: records become keys
// in a bounded queue, and a thread of the queue's own types them through the
// typist, batch by batch, so that the caller (the receive path, on the user
// interface thread) never waits for typing.
//
// A record types on its key-down only: a Unicode record its character (a
// surrogate pair the one character it encodes, a lone surrogate nothing),
// virtual key 13 the Return key. Virtual key 10, which has no key on Windows,
// types nothing, as do other virtual keys.
//
// The queue holds up to `capacity` keys; one more block may arrive after it
// fills, since the caller looks at IsFull between blocks. Nothing is dropped
// for want of room: the caller stops reading while IsFull, and the room
// callback tells it when the queue has drained to half.
//
// Switching output off or shutting down stops typing between two keys and
// drops the queue; the typist is closed on the thread. Pausing stops typing
// between two keys too, and puts the keys not yet typed back at the front. After a quiet time
// with nothing to type, the typist is told it is idle.
class TypingQueue : public KeyboardInjector {
public:
    static constexpr std::size_t kDefaultCapacity = 64 * 1024;
    static constexpr std::chrono::milliseconds kDefaultQuiet{3000};

    explicit TypingQueue(std::unique_ptr<KeyTypist> typist, std::size_t capacity = kDefaultCapacity,
                         std::chrono::milliseconds quiet = kDefaultQuiet);
    // Shuts down and waits for the thread, which closes the typist.
    ~TypingQueue() override;
    TypingQueue(const TypingQueue&) = delete;
    TypingQueue& operator=(const TypingQueue&) = delete;

    void SendInput(const KeyboardRecord& record) override;
    void SendBlock(std::span<const KeyboardRecord> records) override;
    void SetEnabled(bool on) override;
    void SetPaused(bool paused) override;
    void Shutdown() override;
    bool IsFull() const override;
    void SetRoomCallback(std::function<void()> onRoom) override;

private:
    // Keys taken from the queue for one call of the typist: large enough that
    // a typist can bind many characters with one change, small enough that
    // the queue's room shows soon.
    // A block sent whole is never split between two calls, however long.
    static constexpr std::size_t kBatch = 1024;

    // With m_mutex held: the key of one record, if it has one.
    void Push(const KeyboardRecord& record);
    // With m_mutex held: how many keys the next call of the typist takes.
    std::size_t NextBatchSize();
    void Run();
    void DropQueued();
    void CallRoomCallback();

    const std::unique_ptr<KeyTypist> m_typist;
    const std::size_t m_capacity;
    const std::size_t m_lowWater;
    const std::chrono::milliseconds m_quiet;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<char32_t> m_queue;
    // Blocks sent whole that are still queued, as the numbers of the keys
    // that begin and end them, counted over the queue's life.
    struct Block {
        std::uint64_t begin;
        std::uint64_t end;
    };
    std::deque<Block> m_blocks;
    std::uint64_t m_taken = 0;     // keys taken from the queue or dropped
    char16_t m_highSurrogate = 0;  // of a pair whose low half is still to come
    bool m_enabled = false;
    bool m_paused = false;
    bool m_stopping = false;
    bool m_canType = true;  // false once the typist has said it cannot type here, or failed
    bool m_full = false;    // from reaching capacity until drained to the low-water mark
    bool m_roomOwed = false;
    std::atomic<bool> m_cancel{false};

    std::mutex m_callbackMutex;  // held while the callback runs, so clearing it waits
    std::function<void()> m_onRoom;

    // Last: the thread starts once everything it uses is built.
    std::thread m_thread;
};
