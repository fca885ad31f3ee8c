/*
 * Holds one descriptor, with -1 standing for none, and writes records through it, shortening the
 * file again when a record goes in only partly.
 */
#include "platform/linux/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool AppendFile::Open(const char* path) {
    Close();
    m_file = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    return m_file >= 0;
}

void AppendFile::Close() {
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
}

std::int64_t AppendFile::Size() const {
    struct stat status {};
    return m_file >= 0 && ::fstat(m_file, &status) == 0 ? std::int64_t(status.st_size) : -1;
}

bool AppendFile::Append(std::string_view bytes) {
    if (m_file < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_file, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            // The signal came before a byte was taken, so the same offset is tried again.
            continue;
        } else {
            break;
        }
    }
    if (done == bytes.size()) {
        return true;
    }
    // Read after the failed write, so it counts the partial record: 30 of 50 bytes added to 1000
    // give 1030, cut back to 1000.
    const std::int64_t size = Size();
    if (done > 0 && size >= 0) {
        [[maybe_unused]] const int cut = ::ftruncate(m_file, off_t(size) - off_t(done));
    }
    return false;
}
