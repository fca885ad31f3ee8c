#include "platform/keyboard/wayland/WaylandDisplay.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <wayland-client.h>

WaylandDisplay::WaylandDisplay() {
    // libwayland falls back to "wayland-0" when neither is set, which on a
    // machine without a Wayland session could be another user's compositor.
    if (std::getenv("WAYLAND_DISPLAY") == nullptr && std::getenv("WAYLAND_SOCKET") == nullptr) {
        return;
    }
    m_display = wl_display_connect(nullptr);
    if (m_display == nullptr) {
        return;
    }
    static const wl_registry_listener listener = {&WaylandDisplay::OnGlobal,
                                                  &WaylandDisplay::OnGlobalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    if (wl_display_roundtrip(m_display) < 0) {
        wl_registry_destroy(m_registry);
        m_registry = nullptr;
        wl_display_disconnect(m_display);
        m_display = nullptr;
    }
}

WaylandDisplay::~WaylandDisplay() {
    if (m_registry != nullptr) {
        wl_registry_destroy(m_registry);
    }
    if (m_display != nullptr) {
        wl_display_flush(m_display);
        wl_display_disconnect(m_display);
    }
}

void WaylandDisplay::OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
                              std::uint32_t version) {
    static_cast<WaylandDisplay*>(data)->m_globals.push_back({name, interface, version});
}

void WaylandDisplay::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& globals = static_cast<WaylandDisplay*>(data)->m_globals;
    std::erase_if(globals, [name](const Global& global) { return global.name == name; });
}

void* WaylandDisplay::Bind(const wl_interface* interface, std::uint32_t version) {
    if (m_registry == nullptr) {
        return nullptr;
    }
    const auto found = std::find_if(m_globals.begin(), m_globals.end(), [&](const Global& global) {
        return global.interface == interface->name;
    });
    if (found == m_globals.end()) {
        return nullptr;
    }
    return wl_registry_bind(m_registry, found->name, interface, std::min(version, found->version));
}

bool WaylandDisplay::Roundtrip() {
    return m_display != nullptr && wl_display_roundtrip(m_display) >= 0;
}

bool WaylandDisplay::Flush() {
    if (m_display == nullptr) {
        return false;
    }
    while (wl_display_flush(m_display) < 0) {
        if (errno != EAGAIN) {
            return false;
        }
        // A compositor that reads nothing for this long is hung: what is
        // still buffered is lost, as with a refused key.
        pollfd out{wl_display_get_fd(m_display), POLLOUT, 0};
        const int ready = poll(&out, 1, 5000);
        if (ready == 0 || (ready < 0 && errno != EINTR)) {
            return false;
        }
    }
    return wl_display_get_error(m_display) == 0;
}
