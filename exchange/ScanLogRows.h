#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "exchange/ScanLogCsv.h"

// When a piece of received text arrived: the steady clock times the wait for
// a line's end, the wall clock is what its row shows.
struct ScanLogMoment {
    std::int64_t steadyMillis = 0;
    ScanLogTime time;
};

// Cuts the text each connection sends into lines and turns every line into a
// row of the scan log, collected until the caller writes them out.
//
// A line ends at CR LF, LF or CR; a CR that ends one piece of text and an LF
// that begins the connection's next piece are one line end. Zero units are
// left out. Text after a connection's last line end becomes a row of its own
// when the connection leaves, or once it has waited kIdleMillis for its end;
// a line end that comes after such a row ends its line, which adds no empty
// row. A row shows the moment its line's first unit arrived.
class ScanLogRows {
public:
    static constexpr std::int64_t kIdleMillis = 2000;
    // Any value unique among the connections present (their address).
    using Connection = const void*;

    bool Knows(Connection connection) const { return m_connections.contains(connection); }
    // Starts keeping a connection, whose rows show this device and port.
    void Add(Connection connection, std::string_view device, std::uint16_t port);
    // Adds the rows of the lines this text ends. The connection must be known.
    void Receive(Connection connection, std::u16string_view text, const ScanLogMoment& now);
    // The connection has left; it is forgotten. Unknown connections are ignored.
    void Remove(Connection connection);
    // Rows for every line that began kIdleMillis or more before steadyMillis.
    void EndIdleLines(std::int64_t steadyMillis);
    // When EndIdleLines next has a line to end, if any line waits.
    std::optional<std::int64_t> NextIdleDeadline();
    // Rows for every line still waiting, oldest first; every connection is forgotten.
    void RemoveAll();

    // The rows made so far and not yet taken, each ended by CR LF.
    std::string_view Rows() const { return m_rows; }
    void ClearRows() { m_rows.clear(); }

private:
    struct State {
        std::string deviceFields;  // the device and port columns
        std::u16string waiting;    // text since the last line end
        ScanLogTime waitingSince;
        std::uint64_t waitingId = 0;  // tells this wait from earlier ones
        bool afterCr = false;         // the last unit was a CR
        // The line's text became a row on waiting kIdleMillis, and only zero
        // units came since: the next line end is that line's.
        bool endedIdle = false;
    };
    // Lines wait in the order they began, so the first entry ends first.
    // Entries of lines that ended otherwise are skipped when they come up.
    struct IdleEntry {
        std::int64_t deadline;
        Connection connection;
        std::uint64_t waitingId;
    };

    // Keeps text that waits for its line's end.
    void Wait(Connection connection, State& state, std::u16string_view text,
              const ScanLogMoment& now);
    void EndWaitingLine(State& state);

    std::unordered_map<Connection, State> m_connections;
    std::deque<IdleEntry> m_idle;
    std::uint64_t m_nextWaitingId = 1;
    std::string m_rows;
};
