/*
 * Formats a client's address and port for the two lists, and reads a port back from typed text.
 */
#include "server/ClientRows.h"

std::string ClientListRow(std::string_view address, std::uint16_t port) {
    return "IP: " + std::string(address) + ";   Port:" + std::to_string(port) + "; ";
}

std::string ClientComboRow(std::string_view address, std::uint16_t port) {
    return std::string(address) + " : " + std::to_string(port);
}

std::optional<std::uint16_t> ParsePortText(std::string_view text) {
    // Without this, empty text would pass as port 0.
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + unsigned(c - '0');
        // Checked at each digit, so long input cannot overflow; "0080" gives 80.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    return std::uint16_t(value);
}
