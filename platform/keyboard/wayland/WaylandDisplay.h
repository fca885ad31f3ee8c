#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;

// A connection of our own to the session's compositor, apart from the one
// the windows use: typing runs on a thread of its own, and a connection is
// driven by one thread. Without a compositor to reach it stays unconnected.
class WaylandDisplay {
public:
    WaylandDisplay();
    ~WaylandDisplay();
    WaylandDisplay(const WaylandDisplay&) = delete;
    WaylandDisplay& operator=(const WaylandDisplay&) = delete;

    bool IsConnected() const { return m_display != nullptr; }
    wl_display* Display() const { return m_display; }

    // Binds the first global of that interface the compositor announced, at
    // most at `version`; nullptr when it offers none.
    void* Bind(const wl_interface* interface, std::uint32_t version);

    // Waits until the compositor has handled every request so far; false
    // once the connection has failed (the compositor went away, or refused
    // a request with a protocol error).
    bool Roundtrip();
    // Sends what is buffered, waiting while the socket is full; false once
    // the connection has failed.
    bool Flush();

private:
    struct Global {
        std::uint32_t name;
        std::string interface;
        std::uint32_t version;
    };
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    std::vector<Global> m_globals;
};
