#include "platform/parent_window/wayland/XdgForeignExport.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>

#include "xdg-foreign-unstable-v2-client-protocol.h"

namespace {

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto** exporter = static_cast<zxdg_exporter_v2**>(data);
    if (*exporter == nullptr && std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0) {
        *exporter = static_cast<zxdg_exporter_v2*>(
            wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {&OnGlobal, &OnGlobalRemove};

}  // namespace

XdgForeignExport::XdgForeignExport(wl_display* display, wl_surface* toplevel) : m_display(display) {
    if (display == nullptr || toplevel == nullptr) {
        return;
    }
    m_queue = wl_display_create_queue(display);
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
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &kRegistryListener, &m_exporter);
    const bool announced = wl_display_roundtrip_queue(display, m_queue) >= 0;
    wl_registry_destroy(registry);
    if (!announced || m_exporter == nullptr) {
        return;
    }

    static constexpr zxdg_exported_v2_listener kExportedListener = {&XdgForeignExport::OnHandle};
    m_exported = zxdg_exporter_v2_export_toplevel(m_exporter, toplevel);
    zxdg_exported_v2_add_listener(m_exported, &kExportedListener, this);
    // The compositor sends the handle before it answers a roundtrip begun
    // after the request.
    if (wl_display_roundtrip_queue(display, m_queue) < 0) {
        m_handle.clear();
    }
}

XdgForeignExport::~XdgForeignExport() {
    if (m_exported != nullptr) {
        zxdg_exported_v2_destroy(m_exported);
    }
    if (m_exporter != nullptr) {
        zxdg_exporter_v2_destroy(m_exporter);
    }
    if (m_queue != nullptr) {
        // The destroying requests go out now: the toolkit may not flush for a while.
        wl_display_flush(m_display);
        wl_event_queue_destroy(m_queue);
    }
}

void XdgForeignExport::OnHandle(void* data, zxdg_exported_v2*, const char* handle) {
    static_cast<XdgForeignExport*>(data)->m_handle = handle != nullptr ? handle : "";
}
