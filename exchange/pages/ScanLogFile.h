#pragma once

#include <string_view>

#include <QString>

#include "platform/linux/AppendFile.h"

// The scan log's file, held open while the log is on and only ever appended
// to. It holds whole rows only: a write the disk takes only part of is cut
// back to where it began.
class ScanLogFile {
public:
    // Opens path for appending, creating it; a new (empty) file is given its
    // byte-order mark and header row. False, with nothing left open, when the
    // file cannot be opened or begun.
    bool Open(const QString& path);
    // Writes bytes whole or not at all; false when they did not all go in.
    bool Append(std::string_view bytes) { return m_file.Append(bytes); }
    void Close() { m_file.Close(); }
    bool IsOpen() const { return m_file.IsOpen(); }

private:
    AppendFile m_file;
};
