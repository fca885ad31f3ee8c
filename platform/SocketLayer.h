#pragma once

// The system's socket layer, made ready once at program start.
class SocketLayer {
public:
    virtual ~SocketLayer() = default;
    virtual bool Initialize() = 0;
};
