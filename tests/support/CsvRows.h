#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// The rows of a scan log file as Python's csv module reads them (strict
// RFC 4180 quoting), after checking that the file is UTF-8, begins with a
// byte-order mark and ends with a whole row. Nothing when any of that fails;
// the reason goes to the test's log.
std::optional<QList<QStringList>> ReadCsvRows(const QString& path);
