#pragma once

#include <string>

struct wl_display;
struct wl_event_queue;
struct wl_surface;
struct zxdg_exported_v2;
struct zxdg_exporter_v2;

// A toplevel surface of the windows' own connection, exported to other
// programs (xdg-foreign, version 2) under a handle the compositor makes up.
// The handle is good while this lives.
//
// The windows' connection belongs to the toolkit: the conversation runs on
// an event queue of its own, so that waiting for the handle dispatches none
// of the toolkit's events here.
class XdgForeignExport {
public:
    // Waits for the compositor's handle; none when it offers no exporter.
    // Call on the thread that drives the windows.
    XdgForeignExport(wl_display* display, wl_surface* toplevel);
    ~XdgForeignExport();
    XdgForeignExport(const XdgForeignExport&) = delete;
    XdgForeignExport& operator=(const XdgForeignExport&) = delete;

    // "" when the export failed.
    const std::string& Handle() const { return m_handle; }

private:
    static void OnHandle(void* data, zxdg_exported_v2* exported, const char* handle);

    wl_display* m_display = nullptr;
    wl_event_queue* m_queue = nullptr;
    zxdg_exporter_v2* m_exporter = nullptr;
    zxdg_exported_v2* m_exported = nullptr;
    std::string m_handle;
};
