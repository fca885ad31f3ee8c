#pragma once

#include <cstdint>
#include <unordered_map>

class QSocketNotifier;

// What a watched socket is told. ready carries the epoll event bits.
class SocketEventHandler {
public:
    virtual void OnReadable(std::uint32_t ready) = 0;
    virtual void OnWritable() = 0;

protected:
    ~SocketEventHandler() = default;
};

// All sockets of the user-interface thread in one epoll set, which the event
// loop watches through one notifier. The loop then polls one descriptor
// however many clients are connected, and a socket's events are turned on or
// off with one epoll_ctl: both cost the same for 10 clients as for 10,000.
// Level-triggered: an event not handled now is reported again. Turning events
// off is applied lazily, when epoll next reports one, so that a socket that
// stops watching while its handler runs and starts again afterwards costs no
// system call.
class SocketReactor {
public:
    static SocketReactor& Instance();

    // Registers a socket, watching nothing yet; the id stays unique for the
    // life of the program, so a descriptor number reused by a later socket is
    // never mistaken for the old one.
    std::uint64_t Add(int handle, SocketEventHandler* handler);
    void Watch(std::uint64_t id, bool readable, bool writable);
    // Before the descriptor is closed. Events already fetched for it are dropped.
    void Remove(std::uint64_t id);

private:
    SocketReactor();
    void Dispatch();
    struct Entry {
        int handle;
        SocketEventHandler* handler;
        std::uint32_t wanted = 0;  // what the socket asks for
        std::uint32_t events = 0;  // what epoll watches now; 0: not in the set
    };
    void Apply(std::uint64_t id, Entry& entry);

    int m_epoll;
    QSocketNotifier* m_notifier;
    std::unordered_map<std::uint64_t, Entry> m_entries;
    std::uint64_t m_nextId = 1;
    std::uint64_t m_dispatches = 0;
};
