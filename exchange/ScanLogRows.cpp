#include "exchange/ScanLogRows.h"

#include <algorithm>
#include <limits>
#include <string>

#include "exchange/UnitRun.h"

void ScanLogRows::Add(Connection connection, std::string_view device, std::uint16_t port) {
    m_connections[connection].deviceFields = ScanLogDeviceFields(device, port);
}

namespace {

// The index of the first CR, LF or zero unit at or after from, or the size
// of text. Lines are mostly longer than a run of units.
std::size_t FindLineEndOrZero(std::u16string_view text, std::size_t from) {
    std::size_t i = from;
    while (i < text.size()) {
        if (i + kUnitRunSize <= text.size() && !AnyInRun(LoadUnitRun(text.data() + i) <= '\r')) {
            i += kUnitRunSize;
            continue;
        }
        const std::size_t runEnd = std::min(i + kUnitRunSize, text.size());
        for (; i < runEnd; ++i) {
            if (text[i] == u'\r' || text[i] == u'\n' || text[i] == u'\0') {
                return i;
            }
        }
    }
    return text.size();
}

}  // namespace

void ScanLogRows::Receive(Connection connection, std::u16string_view text,
                          const ScanLogMoment& now) {
    State& state = m_connections.at(connection);
    // Every line that ends in this text without a wait shares the moment it arrived.
    std::string nowText;
    std::size_t lineStart = 0;
    for (std::size_t i = FindLineEndOrZero(text, 0); i < text.size();
         i = FindLineEndOrZero(text, i + 1)) {
        const char16_t unit = text[i];
        if (i > lineStart) {
            state.afterCr = false;
            state.endedIdle = false;
        }
        if (unit == u'\0') {
            // Left out; the line goes on after it.
            Wait(connection, state, text.substr(lineStart, i - lineStart), now);
        } else if (unit == u'\n' && state.afterCr) {
            // The LF of a CR LF whose CR ended the line already.
            state.afterCr = false;
        } else if (state.endedIdle) {
            // The end of the line that waiting made a row of already.
            state.endedIdle = false;
            state.afterCr = unit == u'\r';
        } else {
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
        }
        lineStart = i + 1;
    }
    if (lineStart < text.size()) {
        state.afterCr = false;
        state.endedIdle = false;
        Wait(connection, state, text.substr(lineStart), now);
    }
}

void ScanLogRows::Wait(Connection connection, State& state, std::u16string_view text,
                       const ScanLogMoment& now) {
    if (text.empty()) {
        return;
    }
    if (state.waiting.empty()) {
        state.waitingSince = now.time;
        state.waitingId = m_nextWaitingId++;
        m_idle.push_back({now.steadyMillis + kIdleMillis, connection, state.waitingId});
    }
    state.waiting += text;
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
            found->second.endedIdle = true;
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
