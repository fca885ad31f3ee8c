/*
 * Initialize reports the result given at construction and touches no sockets.
 */
#pragma once

#include "platform/SocketLayer.h"

class FixedSocketLayer : public SocketLayer {
public:
    explicit FixedSocketLayer(bool works) : m_works(works) {}
    bool Initialize() override { return m_works; }

private:
    bool m_works;
};
