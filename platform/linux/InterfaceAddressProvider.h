#pragma once

#include "platform/LocalAddressProvider.h"

// The IPv4 address of the first interface that is up and not loopback: the
// address a device on the network reaches. 127.0.0.1 when there is none. It
// resolves no names, so it never waits on a name server.
class InterfaceAddressProvider : public LocalAddressProvider {
public:
    std::string LocalAddress() override;
};
