#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The row of a client in the server page's client list:
// "IP: 192.168.1.20;   Port:50321; ".
std::string ClientListRow(std::string_view address, std::uint16_t port);
// The entry of a client in the send page's combo box: "192.168.1.20 : 50321".
std::string ClientComboRow(std::string_view address, std::uint16_t port);

// The port a port text names: a whole decimal number from 0 to 65535.
std::optional<std::uint16_t> ParsePortText(std::string_view text);
