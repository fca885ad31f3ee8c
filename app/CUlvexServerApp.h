#pragma once

#include "platform/PlatformServices.h"

class PublishedParentWindow;

// The application: makes the socket layer ready, then runs the main window
// until it closes.
class CUlvexServerApp {
public:
    // parentWindow, when given, is told the main window's name for the
    // desktop's dialogs.
    explicit CUlvexServerApp(PlatformServices& services,
                             PublishedParentWindow* parentWindow = nullptr)
        : m_services(services), m_parentWindow(parentWindow) {}

    // Runs the whole program; false, since nothing is left to run after it.
    bool InitInstance();
    // The process's exit code.
    int ExitInstance();

private:
    PlatformServices& m_services;
    PublishedParentWindow* m_parentWindow;
};
