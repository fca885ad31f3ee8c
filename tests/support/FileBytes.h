#pragma once

#include <QByteArray>
#include <QString>

// The bytes of the file at path; empty when it cannot be read.
QByteArray ReadFile(const QString& path);

// text as a save file holds it: UTF-16LE, no byte-order mark.
QByteArray Utf16Le(const QString& text);
