#pragma once

#include "platform/PlatformServices.h"

// The application: makes the socket layer ready, then runs the main window
// until it closes.
class CUlvexServerApp {
public:
    explicit CUlvexServerApp(PlatformServices& services) : m_services(services) {}

    // Runs the whole program; false, since nothing is left to run after it.
    bool InitInstance();
    // The process's exit code.
    int ExitInstance();

private:
    PlatformServices& m_services;
};
