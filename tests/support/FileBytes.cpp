/*
 * Supplies raw bytes for tests to compare.
 */
#include "tests/support/FileBytes.h"

#include <QFile>

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Utf16Le(const QString& text) {
    QByteArray bytes;
    // Low byte first: U+20AC becomes AC 20.
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    }
    return bytes;
}
