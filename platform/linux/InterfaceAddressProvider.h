#pragma once

#include "platform/LocalAddressProvider.h"

// The address of the interface that carries the IPv4 default route, which is
// what a device on the local network reaches; see ChooseLocalAddress for the
// fallbacks. It reads the kernel's routing table and interface list as they
// are at each call, sends nothing and resolves no names, so it never waits
// on the network.
class InterfaceAddressProvider : public LocalAddressProvider {
public:
    std::string LocalAddress() override;
};
