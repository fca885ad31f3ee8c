#pragma once

#include <cstdint>
#include <string_view>

// A file that is only ever appended to, in whole records: the save file and
// the scan log. It is opened without blocking, so that a FIFO nobody reads
// fails at once (ENXIO) instead of holding up the window, and a write such a
// FIFO cannot take at once fails like a full disk.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { Close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Opens path (in the file system's encoding) for appending, creating it.
    // False, with nothing open, when it cannot be opened.
    bool Open(const char* path);
    void Close();
    bool IsOpen() const { return m_file >= 0; }
    // The file's size now; -1 when it cannot be told.
    std::int64_t Size() const;

    // Appends bytes whole or not at all: when the file takes only part of
    // them (a full disk, a FIFO that cannot take more at once), the part that
    // went in is cut off again, so that what is written once there is room
    // again does not follow half a record. True when every byte went in.
    bool Append(std::string_view bytes);

private:
    int m_file = -1;
};
