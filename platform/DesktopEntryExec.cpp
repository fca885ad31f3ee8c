#include "platform/DesktopEntryExec.h"

std::string DesktopEntryExec(std::string_view programPath) {
    // Inside double quotes, ", `, $ and \ take a backslash; % is doubled so
    // it is not read as a field code.
    std::string quoted = "\"";
    for (char c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';

    // The escapes of every string value are undone before the quoting is
    // read, so a backslash is written twice more.
    std::string value;
    for (char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}
