/*
 * Begins a log only when its file is empty, so reopening one with rows adds no second header; a
 * negative size counts as failure.
 */
#include "exchange/pages/ScanLogFile.h"

#include <QFile>

#include "exchange/ScanLogCsv.h"

bool ScanLogFile::Open(const QString& path) {
    Close();
    if (path.isEmpty() || !m_file.Open(QFile::encodeName(path).constData())) {
        return false;
    }
    const std::int64_t size = m_file.Size();
    if (size < 0 || (size == 0 && !Append(kScanLogFileStart))) {
        Close();
        return false;
    }
    return true;
}
