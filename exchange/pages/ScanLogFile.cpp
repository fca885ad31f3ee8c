#include "exchange/pages/ScanLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "exchange/ScanLogCsv.h"
#include "platform/linux/AppendWhole.h"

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
    return AppendWhole(m_file, bytes);
}

void ScanLogFile::Close() {
    if (m_file >= 0) {
        ::close(m_file);
        m_file = -1;
    }
}
