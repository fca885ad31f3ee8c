#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// How long the window's event loop keeps user input waiting. A thread posts
// an event to the loop every intervalMs and the loop notes how late each one
// ran; a timer of the same interval on the loop notes the longest gap between
// its ticks. Start and Stop on the loop's thread.
class LoopProbe {
public:
    explicit LoopProbe(int intervalMs = 2);
    ~LoopProbe();

    void Start();
    void Stop();

    // Microseconds each posted event waited, in the order they ran.
    const std::vector<std::int32_t>& Waits() const { return m_waits; }
    // The longest time between two timer ticks beyond the interval.
    std::int64_t LongestTimerLateMicros() const { return m_longestTimerLate; }

private:
    int m_intervalMs;
    QObject m_context;
    QTimer m_timer;
    std::int64_t m_lastTick = 0;
    std::int64_t m_longestTimerLate = 0;
    std::atomic<bool> m_running{false};
    std::thread m_poster;
    std::vector<std::int32_t> m_waits;
};
