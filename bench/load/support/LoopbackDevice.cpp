/*
 * Makes TCP sockets for devices on the loopback network, bound to a source address before they
 * connect. ConnectDevice builds on the other two functions and closes its socket on failure, so a
 * caller owns only a handle that is not -1.
 */
#include "bench/load/support/LoopbackDevice.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kSourceAddresses = 250;

}  // namespace

int DeviceSocket(std::uint32_t number, int typeFlags) {
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | typeFlags, 0);
    if (handle < 0) {
        return -1;
    }
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + number % kSourceAddresses);
    if (bind(handle, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
        close(handle);
        return -1;
    }
    return handle;
}

sockaddr_in LoopbackServer(std::uint16_t port) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return server;
}

int ConnectDevice(std::uint16_t port, std::uint32_t number, int sendTimeoutSeconds) {
    const int handle = DeviceSocket(number);
    if (handle < 0) {
        return -1;
    }
    // Set before connect, because on Linux the send timeout bounds a blocking connect too.
    if (sendTimeoutSeconds > 0) {
        const timeval bound{sendTimeoutSeconds, 0};
        setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    }
    const sockaddr_in server = LoopbackServer(port);
    if (connect(handle, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        close(handle);
        return -1;
    }
    return handle;
}
