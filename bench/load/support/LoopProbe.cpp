/*
 * Measures the event loop from two sides while it runs. A poster thread queues time-stamped events
 * that the loop answers by recording their age, and a timer on the loop records its longest
 * overrun. Start clears the earlier results.
 */
#include "bench/load/support/LoopProbe.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>

#include "bench/load/support/ProcessStats.h"

LoopProbe::LoopProbe(int intervalMs) : m_intervalMs(intervalMs) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] {
        const std::int64_t now = NowMicros();
        // With an interval of 2 ms, a tick 5000 microseconds after the last is 3000 late.
        m_longestTimerLate =
            std::max(m_longestTimerLate, now - m_lastTick - std::int64_t(m_intervalMs) * 1000);
        m_lastTick = now;
    });
}

LoopProbe::~LoopProbe() {
    Stop();
}

void LoopProbe::Start() {
    m_waits.clear();
    m_longestTimerLate = 0;
    m_lastTick = NowMicros();
    m_timer.start();
    m_running = true;
    m_poster = std::thread([this] {
        while (m_running) {
            const std::int64_t posted = NowMicros();
            // Queued to m_context, so m_waits grows on the loop's thread and needs no lock.
            QMetaObject::invokeMethod(
                &m_context,
                [this, posted] { m_waits.push_back(std::int32_t(NowMicros() - posted)); },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(m_intervalMs));
        }
    });
}

void LoopProbe::Stop() {
    // The exchange lets the destructor follow an earlier Stop without joining twice.
    if (!m_running.exchange(false)) {
        return;
    }
    // Joined first, so that nothing more can be posted once the queue is emptied below.
    m_poster.join();
    m_timer.stop();
    // The last posted events still count.
    QCoreApplication::sendPostedEvents(&m_context);
}
