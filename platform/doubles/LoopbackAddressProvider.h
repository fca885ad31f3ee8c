#pragma once

#include "platform/LocalAddressProvider.h"

// Keeps tests on loopback: the server always finds itself at 127.0.0.1.
class LoopbackAddressProvider : public LocalAddressProvider {
public:
    std::string LocalAddress() override { return "127.0.0.1"; }
};
