#pragma once

#include <string>
#include <string_view>

// The value of a desktop entry's Exec key that runs the program at path with
// no arguments: the path quoted, with the characters that the quoting and
// the value's own escapes give meaning to (", `, $, \, %, line breaks)
// escaped, so that any path starts exactly that file.
std::string DesktopEntryExec(std::string_view programPath);
