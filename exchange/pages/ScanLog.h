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
// which stay as they are. The rows a block completes go out in one write.
// When a write fails the log turns itself off and then tells its owner.
class ScanLog {
public:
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
    void WriteRows();
    void WaitForIdleLines();
    void EndIdleLines();

    ScanLogFile m_file;
    ScanLogRows m_rows;
    // Runs only while a line waits for its end, until the first one is due.
    QTimer m_idleTimer;
    std::function<void()> m_writeFailed;
};
