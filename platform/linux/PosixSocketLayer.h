#pragma once

#include "platform/SocketLayer.h"

// POSIX sockets need no start-up; this checks that a stream socket can be made.
class PosixSocketLayer : public SocketLayer {
public:
    bool Initialize() override;
};
