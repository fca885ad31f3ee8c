#pragma once

#include <netinet/in.h>

#include <cstdint>

// A device's socket, bound to one of 250 loopback source addresses
// (127.0.0.2 and up) chosen by its number, so that tens of thousands of
// devices do not run out of source ports. typeFlags are added to
// SOCK_STREAM | SOCK_CLOEXEC. -1 when it cannot be made.
int DeviceSocket(std::uint32_t number, int typeFlags = 0);

// The server on 127.0.0.1 at port.
sockaddr_in LoopbackServer(std::uint16_t port);

// A blocking device connected to the server at port, or -1. With
// sendTimeoutSeconds, neither the connect nor a send waits longer.
int ConnectDevice(std::uint16_t port, std::uint32_t number, int sendTimeoutSeconds = 0);
