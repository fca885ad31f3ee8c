#pragma once

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>

// Runs after every pass of the event loop while started (a timer with no
// interval), keeps the longest time between two passes, and calls
// afterEach, when given, with the time the pass ended.
class LoopPassWatch {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoopPassWatch(std::function<void(Clock::time_point)> afterEach = {})
        : m_afterEach(std::move(afterEach)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_longestMicros = std::max<std::int64_t>(
                m_longestMicros,
                std::chrono::duration_cast<std::chrono::microseconds>(now - m_last).count());
            m_last = now;
            if (m_afterEach) {
                m_afterEach(now);
            }
        });
    }

    void Start() {
        m_last = Clock::now();
        m_timer.start(0);
    }
    void Stop() { m_timer.stop(); }
    std::int64_t LongestMicros() const { return m_longestMicros; }

private:
    std::function<void(Clock::time_point)> m_afterEach;
    QTimer m_timer;
    Clock::time_point m_last = Clock::now();
    std::int64_t m_longestMicros = 0;
};
