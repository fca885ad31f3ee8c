#pragma once

#include <functional>
#include <string_view>

#include <QString>
#include <QTimer>

#include "exchange/ScanLogRows.h"
#include "exchange/pages/ScanLogFile.h"

class AsyncSocket;

// The scan log: while it is on, every line a connection sends becomes a row
// of a CSV file (time, device, port, text) beside the view and the save file,
// which stay as they are. The rows a block completes go out in one write at
// once, unless rows were written less than kCoalesceMillis ago: while devices
// stream, rows are then gathered for that long, or until kBatchBytes of them
// wait, since a write call costs about as much as 50 KB written. When a write
// fails the log turns itself off and then tells its owner.
class ScanLog {
public:
    static constexpr std::int64_t kCoalesceMillis = 10;
    static constexpr std::size_t kBatchBytes = 64 * 1024;

    explicit ScanLog(std::function<void()> writeFailed);
    // What connections still wait to end is written before the file closes.
    ~ScanLog();
    ScanLog(const ScanLog&) = delete;
    ScanLog& operator=(const ScanLog&) = delete;

    bool IsOn() const { return m_file.IsOpen(); }
    // Turns the log on in the file at path; false (the log off) when the
    // file cannot be opened or begun.
    bool Start(const QString& path);
    // Rows for the lines that still wait, then the file closes.
    void Stop();

    // A connection's text of one block, as the view shows it. Does nothing
    // while the log is off.
    void Receive(const AsyncSocket& connection, std::u16string_view text) {
        if (IsOn()) {
            Log(connection, text);
        }
    }
    // The connection is leaving the client table: what it sent after its
    // last line end becomes a row.
    void ConnectionLeaving(const AsyncSocket& connection);

private:
    void Log(const AsyncSocket& connection, std::u16string_view text);
    // Writes the rows made so far, now or soon (see above).
    void WriteRows(std::int64_t steadyMillis);
    // Writes the rows made so far now.
    void FlushRows();
    void WaitForIdleLines();
    void EndIdleLines();

    ScanLogFile m_file;
    ScanLogRows m_rows;
    // Runs only while a line waits for its end, until the first one is due.
    QTimer m_idleTimer;
    // Runs while rows are gathered, until they are due.
    QTimer m_writeTimer;
    std::int64_t m_lastWriteMillis = 0;  // steady clock; 0 before the first
    std::function<void()> m_writeFailed;
};
