#include "exchange/pages/ScanLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>

#include "exchange/ScanLogCsv.h"

ScanLogFile::~ScanLogFile() {
    Close();
}

bool ScanLogFile::Open(const QString& path) {
    Close();
    if (path.isEmpty()) {
        return false;
    }
    // Without blocking: a FIFO nobody reads fails at once instead of holding
    // up the window.
    m_file = ::open(QFile::encodeName(path).constData(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    struct stat status {};
    if (m_file < 0 || ::fstat(m_file, &status) != 0 ||
        (status.st_size == 0 && !Append(kScanLogFileStart))) {
        Close();
        return false;
    }
    return true;
}

bool ScanLogFile::Append(std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_file, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (done == bytes.size()) {
        return true;
    }
    // What did fit is taken off again, so that rows written once there is
    // room again do not follow half a row.
    struct stat status {};
    if (done > 0 && ::fstat(m_file, &status) == 0) {
        [[maybe_unused]] const int cut = ::ftruncate(m_file, status.st_size - off_t(done));
    }
    return false;
}

void ScanLogFile::Close() {
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
}
