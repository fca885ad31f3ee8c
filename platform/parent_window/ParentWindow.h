#pragma once

#include <string>

// The program's main window as the desktop names it to another program, so
// that a dialog the desktop shows on the program's behalf (the portal's
// permission dialog) stands over that window, not behind it.
class ParentWindow {
public:
    virtual ~ParentWindow() = default;

    // "wayland:<handle>" or "x11:<window id in hex>"; "" while the window is
    // not shown or the desktop gave it no name. May be called from any
    // thread.
    virtual std::string Handle() = 0;
};
