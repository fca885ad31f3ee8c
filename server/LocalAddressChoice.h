#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/NetworkInterfaces.h"

// Which of the machine's IPv4 addresses the server shows, encodes and binds:
// the one a device on the network reaches. The system is read by the
// platform's backend; the choice is made here, from what it read.

// The address of the interface carrying the default route with the lowest
// metric (the first listed among equals) that is up and has an address;
// there, the address on the gateway's subnet, else the interface's first.
// Without such a route, the first address of an interface that is up and not
// loopback; without one, 127.0.0.1. Dotted-decimal.
std::string ChooseLocalAddress(std::span<const DefaultRoute> routes,
                               std::span<const InterfaceAddress> addresses);

// The same, from what the system says now.
std::string ChooseLocalAddress(NetworkInterfaces& network);

std::string DottedDecimal(std::uint32_t address);
