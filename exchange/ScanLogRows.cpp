#include "exchange/ScanLogRows.h"

#include <limits>
#include <string>

void ScanLogRows::Add(Connection connection, std::string_view device, std::uint16_t port) {
    m_connections[connection].deviceFields = ScanLogDeviceFields(device, port);
}

void ScanLogRows::Receive(Connection connection, std::u16string_view text,
                          const ScanLogMoment& now) {
    State& state = m_connections.at(connection);
    if (text.find(u'\0') == std::u16string_view::npos) {
        Split(connection, state, text, now);
        return;
    }
    std::u16string kept(text);
    std::erase(kept, u'\0');
    Split(connection, state, kept, now);
}

void ScanLogRows::Split(Connection connection, State& state, std::u16string_view text,
                        const ScanLogMoment& now) {
    // Every line that begins in this text shares the moment it arrived.
    std::string nowText;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit != u'\r' && unit != u'\n') {
            state.afterCr = false;
            continue;
        }
        if (unit == u'\n' && state.afterCr) {
            // The LF of a CR LF whose CR ended the line already.
            state.afterCr = false;
            lineStart = i + 1;
            continue;
        }
        const std::u16string_view line = text.substr(lineStart, i - lineStart);
        if (!state.waiting.empty()) {
            state.waiting += line;
            EndWaitingLine(state);
        } else {
            if (nowText.empty()) {
                nowText = FormatScanLogTime(now.time);
            }
            AppendScanLogRow(m_rows, nowText, state.deviceFields, line);
        }
        state.afterCr = unit == u'\r';
        lineStart = i + 1;
    }
    if (lineStart == text.size()) {
        return;
    }
    if (state.waiting.empty()) {
        state.waitingSince = now.time;
        state.waitingId = m_nextWaitingId++;
        m_idle.push_back({now.steadyMillis + kIdleMillis, connection, state.waitingId});
    }
    state.waiting += text.substr(lineStart);
}

void ScanLogRows::EndWaitingLine(State& state) {
    AppendScanLogRow(m_rows, FormatScanLogTime(state.waitingSince), state.deviceFields,
                     state.waiting);
    state.waiting.clear();
    state.waitingId = 0;
}

void ScanLogRows::Remove(Connection connection) {
    const auto found = m_connections.find(connection);
    if (found == m_connections.end()) {
        return;
    }
    if (!found->second.waiting.empty()) {
        EndWaitingLine(found->second);
    }
    m_connections.erase(found);
}

void ScanLogRows::EndIdleLines(std::int64_t steadyMillis) {
    while (!m_idle.empty() && m_idle.front().deadline <= steadyMillis) {
        const IdleEntry entry = m_idle.front();
        m_idle.pop_front();
        const auto found = m_connections.find(entry.connection);
        if (found != m_connections.end() && found->second.waitingId == entry.waitingId) {
            EndWaitingLine(found->second);
        }
    }
}

std::optional<std::int64_t> ScanLogRows::NextIdleDeadline() {
    // Entries of lines that have ended since are dropped here, so that no
    // wake-up is spent on them.
    while (!m_idle.empty()) {
        const IdleEntry& entry = m_idle.front();
        const auto found = m_connections.find(entry.connection);
        if (found != m_connections.end() && found->second.waitingId == entry.waitingId) {
            return entry.deadline;
        }
        m_idle.pop_front();
    }
    return std::nullopt;
}

void ScanLogRows::RemoveAll() {
    EndIdleLines(std::numeric_limits<std::int64_t>::max());
    m_connections.clear();
}
