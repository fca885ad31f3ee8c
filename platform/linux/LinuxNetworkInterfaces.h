#pragma once

#include "platform/NetworkInterfaces.h"

// The kernel's interface list (getifaddrs) and its routing table
// (/proc/net/route).
class LinuxNetworkInterfaces : public NetworkInterfaces {
public:
    std::vector<InterfaceAddress> Addresses() override;
    std::vector<DefaultRoute> DefaultRoutes() override;
};
