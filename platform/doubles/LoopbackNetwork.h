#pragma once

#include "platform/NetworkInterfaces.h"

// Keeps tests on loopback: the machine has only its loopback interface, so
// the server always finds itself at 127.0.0.1.
class LoopbackNetwork : public NetworkInterfaces {
public:
    std::vector<InterfaceAddress> Addresses() override {
        return {{"lo", 0x7F000001u, 0xFF000000u, true, true}};
    }
    std::vector<DefaultRoute> DefaultRoutes() override { return {}; }
};
