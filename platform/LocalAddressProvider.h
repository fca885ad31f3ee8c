#pragma once

#include <string>

// The server's own IPv4 address, as a device on the network reaches it.
class LocalAddressProvider {
public:
    virtual ~LocalAddressProvider() = default;
    // Dotted-decimal form, for example "192.168.1.20".
    virtual std::string LocalAddress() = 0;
};
