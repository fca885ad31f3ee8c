#pragma once

#include <cstdint>
#include <string>

struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_surface;
struct zxdg_exported_v1;
struct zxdg_exported_v2;
struct zxdg_exporter_v1;
struct zxdg_exporter_v2;

// A toplevel surface of the windows' own connection, exported to other
// programs (xdg-foreign) under a handle the compositor makes up. The handle
// is good while this lives. Version 2 of the protocol where the compositor
// offers it, else version 1 (GNOME Shell 43 has only that): their handles
// mean the same to an importer of either.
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
    struct Exporters {
        zxdg_exporter_v2* v2 = nullptr;
        zxdg_exporter_v1* v1 = nullptr;
    };
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void OnHandleV2(void* data, zxdg_exported_v2* exported, const char* handle);
    static void OnHandleV1(void* data, zxdg_exported_v1* exported, const char* handle);

    wl_display* m_display = nullptr;
    wl_event_queue* m_queue = nullptr;
    Exporters m_exporters;
    zxdg_exported_v2* m_exportedV2 = nullptr;
    zxdg_exported_v1* m_exportedV1 = nullptr;
    std::string m_handle;
};
