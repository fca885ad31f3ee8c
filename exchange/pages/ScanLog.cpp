/*
 * Turns blocks of received text into log rows and decides when they reach the file. Log feeds text
 * to m_rows and goes on to WriteRows, which either flushes at once or arms m_writeTimer;
 * EndIdleLines and ConnectionLeaving take the same route for lines that got no end. A flush can
 * close the file, so Log and EndIdleLines check IsOn again before they arm m_idleTimer.
 */
#include "exchange/pages/ScanLog.h"

#include <algorithm>
#include <string>

#include "exchange/pages/ScanLogClock.h"
#include "platform/qt/AsyncSocket.h"

ScanLog::ScanLog(std::function<void()> writeFailed) : m_writeFailed(std::move(writeFailed)) {
    m_idleTimer.setSingleShot(true);
    QObject::connect(&m_idleTimer, &QTimer::timeout, [this] { EndIdleLines(); });
    m_writeTimer.setSingleShot(true);
    QObject::connect(&m_writeTimer, &QTimer::timeout, [this] { FlushRows(); });
}

ScanLog::~ScanLog() {
    // No message box while the window goes away.
    m_writeFailed = nullptr;
    Stop();
}

bool ScanLog::Start(const QString& path) {
    Stop();
    m_rows = ScanLogRows();
    m_lastWriteMillis = 0;
    return m_file.Open(path);
}

void ScanLog::Stop() {
    if (!IsOn()) {
        return;
    }
    m_rows.RemoveAll();
    FlushRows();
    m_idleTimer.stop();
    m_file.Close();
}

void ScanLog::ConnectionLeaving(const AsyncSocket& connection) {
    if (IsOn()) {
        m_rows.Remove(&connection);
        WriteRows(ScanLogNow().steadyMillis);
    }
}

void ScanLog::Log(const AsyncSocket& connection, std::u16string_view text) {
    if (!m_rows.Knows(&connection)) {
        std::string address;
        std::uint16_t port = 0;
        if (!connection.GetPeerName(address, port)) {
            address = "0.0.0.0";
            port = 0;
        }
        m_rows.Add(&connection, address, port);
    }
    const ScanLogMoment now = ScanLogNow();
    m_rows.Receive(&connection, text, now);
    WriteRows(now.steadyMillis);
    // A timer already running is left alone; when it fires, EndIdleLines ends what is due and arms
    // it again for the next deadline.
    if (IsOn() && !m_idleTimer.isActive()) {
        WaitForIdleLines();
    }
}

void ScanLog::WriteRows(std::int64_t steadyMillis) {
    const std::size_t waiting = m_rows.Rows().size();
    if (waiting == 0 || (waiting < kBatchBytes && m_writeTimer.isActive())) {
        return;
    }
    const std::int64_t sinceWrite = steadyMillis - m_lastWriteMillis;
    // With the last write at 1000 ms and now at 1004, the timer gets the remaining 6 ms. The early
    // return above keeps a running timer from being restarted, so steady input cannot postpone the
    // write.
    if (waiting < kBatchBytes && m_lastWriteMillis != 0 && sinceWrite < kCoalesceMillis) {
        m_writeTimer.start(int(kCoalesceMillis - sinceWrite));
        return;
    }
    FlushRows();
}

void ScanLog::FlushRows() {
    m_writeTimer.stop();
    if (m_rows.Rows().empty()) {
        return;
    }
    m_lastWriteMillis = ScanLogNow().steadyMillis;
    const bool written = m_file.Append(m_rows.Rows());
    m_rows.ClearRows();
    if (written) {
        return;
    }
    // The file closes before the callback runs, so the owner already finds IsOn false. The fresh
    // m_rows also forgets lines still waiting for their end.
    m_file.Close();
    m_rows = ScanLogRows();
    m_idleTimer.stop();
    if (m_writeFailed) {
        m_writeFailed();
    }
}

void ScanLog::WaitForIdleLines() {
    if (const std::optional<std::int64_t> due = m_rows.NextIdleDeadline()) {
        const std::int64_t wait = *due - ScanLogNow().steadyMillis;
        m_idleTimer.start(int(std::clamp<std::int64_t>(wait, 0, ScanLogRows::kIdleMillis)));
    }
}

void ScanLog::EndIdleLines() {
    const std::int64_t now = ScanLogNow().steadyMillis;
    m_rows.EndIdleLines(now);
    WriteRows(now);
    if (IsOn()) {
        WaitForIdleLines();
    }
}
