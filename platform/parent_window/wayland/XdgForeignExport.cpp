/*
 * Exports a toplevel in two blocking roundtrips, both made in the constructor. The first lets
 * OnGlobal fill m_exporters; the second lets OnHandleV2 or OnHandleV1 fill m_handle. Any failure
 * returns early with m_handle empty, and the destructor then releases whatever had been made by
 * that point.
 */
#include "platform/parent_window/wayland/XdgForeignExport.h"

#include <wayland-client.h>

#include <cstring>

#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

namespace {

// Left empty but still supplied: libwayland aborts when an event meets a null listener entry.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

}  // namespace

XdgForeignExport::XdgForeignExport(wl_display* display, wl_surface* toplevel) : m_display(display) {
    if (display == nullptr || toplevel == nullptr) {
        return;
    }
    m_queue = wl_display_create_queue(display);
    // The queue is set on a wrapper because setting it on the display itself would redirect the
    // toolkit's events too.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (m_queue == nullptr || wrapper == nullptr) {
        if (wrapper != nullptr) {
            wl_proxy_wrapper_destroy(wrapper);
        }
        return;
    }
    // Objects made through the wrapper, and the objects they make in turn,
    // take their events on our queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), m_queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    // The registry has already inherited the queue, so the wrapper is no longer needed.
    wl_proxy_wrapper_destroy(wrapper);
    static constexpr wl_registry_listener kRegistryListener = {&XdgForeignExport::OnGlobal,
                                                               &OnGlobalRemove};
    // The data pointer is m_exporters, not this; OnGlobal casts it back to Exporters.
    wl_registry_add_listener(registry, &kRegistryListener, &m_exporters);
    const bool announced = wl_display_roundtrip_queue(display, m_queue) >= 0;
    wl_registry_destroy(registry);
    if (!announced) {
        return;
    }

    // Both exporters may be bound, but only one export is made, so at most one handle callback
    // writes m_handle.
    if (m_exporters.v2 != nullptr) {
        static constexpr zxdg_exported_v2_listener kListener = {&XdgForeignExport::OnHandleV2};
        m_exportedV2 = zxdg_exporter_v2_export_toplevel(m_exporters.v2, toplevel);
        zxdg_exported_v2_add_listener(m_exportedV2, &kListener, this);
    } else if (m_exporters.v1 != nullptr) {
        static constexpr zxdg_exported_v1_listener kListener = {&XdgForeignExport::OnHandleV1};
        m_exportedV1 = zxdg_exporter_v1_export(m_exporters.v1, toplevel);
        zxdg_exported_v1_add_listener(m_exportedV1, &kListener, this);
    } else {
        return;
    }
    // The compositor sends the handle before it answers a roundtrip begun
    // after the request.
    if (wl_display_roundtrip_queue(display, m_queue) < 0) {
        // A handle may have arrived before the connection failed; it is dropped.
        m_handle.clear();
    }
}

XdgForeignExport::~XdgForeignExport() {
    // Exports go before their exporters, and the queue last, since no proxy may still be attached
    // to it when it is destroyed.
    if (m_exportedV2 != nullptr) {
        zxdg_exported_v2_destroy(m_exportedV2);
    }
    if (m_exportedV1 != nullptr) {
        zxdg_exported_v1_destroy(m_exportedV1);
    }
    if (m_exporters.v2 != nullptr) {
        zxdg_exporter_v2_destroy(m_exporters.v2);
    }
    if (m_exporters.v1 != nullptr) {
        zxdg_exporter_v1_destroy(m_exporters.v1);
    }
    if (m_queue != nullptr) {
        // The destroying requests go out now: the toolkit may not flush for a while.
        wl_display_flush(m_display);
        wl_event_queue_destroy(m_queue);
    }
}

void XdgForeignExport::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                const char* interface, std::uint32_t) {
    auto& exporters = *static_cast<Exporters*>(data);
    // The null check keeps the first exporter announced, so a second cannot overwrite and leak it.
    if (exporters.v2 == nullptr && std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0) {
        exporters.v2 = static_cast<zxdg_exporter_v2*>(
            wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
    } else if (exporters.v1 == nullptr &&
               std::strcmp(interface, zxdg_exporter_v1_interface.name) == 0) {
        exporters.v1 = static_cast<zxdg_exporter_v1*>(
            wl_registry_bind(registry, name, &zxdg_exporter_v1_interface, 1));
    }
}

void XdgForeignExport::OnHandleV2(void* data, zxdg_exported_v2*, const char* handle) {
    // Copied, as the argument lasts only for the callback; a null one would be undefined behaviour
    // for std::string.
    static_cast<XdgForeignExport*>(data)->m_handle = handle != nullptr ? handle : "";
}

void XdgForeignExport::OnHandleV1(void* data, zxdg_exported_v1*, const char* handle) {
    static_cast<XdgForeignExport*>(data)->m_handle = handle != nullptr ? handle : "";
}
