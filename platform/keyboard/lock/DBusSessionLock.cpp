#include "platform/keyboard/lock/DBusSessionLock.h"

#include <systemd/sd-bus.h>

#include <cstdint>

namespace {

// A screen saver that has not answered by then is taken for none: typing
// must not wait on it.
constexpr std::uint64_t kCallTimeoutUs = 250'000;

struct ScreenSaver {
    const char* service;
    const char* path;
    const char* interface;
};

constexpr ScreenSaver kScreenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
    // GNOME Shell's own lock screen (43 at least) answers the GNOME interface
    // under a name of its own, and nobody owns org.gnome.ScreenSaver there.
    {"org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

sd_bus* Open(int (*open)(sd_bus**)) {
    sd_bus* bus = nullptr;
    if (open(&bus) < 0) {
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    return bus;
}

// logind's hint for the session this process belongs to ("auto").
bool SessionLockedHint(sd_bus* system) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int locked = 0;
    const int result = sd_bus_get_property_trivial(
        system, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
        "org.freedesktop.login1.Session", "LockedHint", &error, 'b', &locked);
    sd_bus_error_free(&error);
    return result >= 0 && locked != 0;
}

// Asked without starting a screen saver that is not running.
bool ScreenSaverActive(sd_bus* session, const ScreenSaver& saver) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int active = 0;
    const bool answered = sd_bus_message_new_method_call(session, &call, saver.service, saver.path,
                                                         saver.interface, "GetActive") >= 0 &&
                          sd_bus_message_set_auto_start(call, 0) >= 0 &&
                          sd_bus_call(session, call, kCallTimeoutUs, &error, &reply) >= 0 &&
                          sd_bus_message_read(reply, "b", &active) >= 0;
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_error_free(&error);
    return answered && active != 0;
}

}  // namespace

DBusSessionLock::~DBusSessionLock() {
    if (m_system) {
        sd_bus_flush_close_unref(m_system);
    }
    if (m_session) {
        sd_bus_flush_close_unref(m_session);
    }
}

bool DBusSessionLock::IsLocked() {
    if (!m_opened) {
        m_opened = true;
        m_system = Open(sd_bus_open_system);
        m_session = Open(sd_bus_open_user);
    }
    if (m_system && SessionLockedHint(m_system)) {
        return true;
    }
    if (m_session) {
        for (const ScreenSaver& saver : kScreenSavers) {
            if (ScreenSaverActive(m_session, saver)) {
                return true;
            }
        }
    }
    return false;
}
