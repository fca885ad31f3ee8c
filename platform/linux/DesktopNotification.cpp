#include "platform/linux/DesktopNotification.h"

#include <systemd/sd-bus.h>

#include <cstdint>

namespace {

constexpr std::uint64_t kTimeoutUs = 500'000;

// The body may be read as markup where the service supports it.
std::string Escaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

bool ShowDesktopNotification(const std::string& title, std::string_view text) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        return false;
    }
    sd_bus_set_method_call_timeout(bus, kTimeoutUs);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // No actions, the desktop entry as the hint that names the program, the
    // service's own display time.
    const bool shown =
        sd_bus_call_method(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify", &error, &reply,
                           "susssasa{sv}i", title.c_str(), 0u, "ulvex-tcp-server", title.c_str(),
                           Escaped(text).c_str(), 0, 1, "desktop-entry", "s", "ulvex-tcp-server",
                           -1) >= 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return shown;
}
