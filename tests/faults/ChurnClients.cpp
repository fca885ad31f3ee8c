/*
 * Drives many client sockets from one thread with epoll, each slot connecting, leaving and
 * connecting again. A slot goes from Idle to Connecting, and from there either straight back to
 * Idle or through AwaitingServerClose first. Start creates the epoll set and then the thread; Stop
 * raises the flag, joins, and settles the slots still open. Only the stop flag is atomic: slots,
 * tallies and scan lists belong to the thread until it is joined.
 */
#include "tests/faults/ChurnClients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// The state tells Run how to read the next event: Connecting waits for writability,
// AwaitingServerClose for readability, and an Idle slot has no open socket.
enum class State { Idle, Connecting, AwaitingServerClose };

}  // namespace

struct ChurnClients::Slot {
    // Must equal the slot's position in m_slots, because epoll events carry this number back to
    // find the slot. It also picks the source address and appears in the scan text.
    std::uint32_t index = 0;
    int handle = -1;
    std::uint64_t connections = 0;  // of this slot; chooses how the next one leaves
    State state = State::Idle;
    Clock::time_point since;
    std::string scan;  // sent on the connection, awaiting the server's answer
};

ChurnClients::ChurnClients(std::uint16_t port, int slots)
    : m_port(port), m_slots(std::size_t(slots)) {
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].index = std::uint32_t(i);
    }
}

ChurnClients::~ChurnClients() {
    Stop();
}

void ChurnClients::Start() {
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
}

void ChurnClients::Stop() {
    // Not joinable means never started or already stopped, so the destructor may call this again
    // after an explicit Stop.
    if (!m_thread.joinable()) {
        return;
    }
    m_stop = true;
    // The join must come before the loop below, which reads and changes what the thread was using.
    m_thread.join();
    const auto now = Clock::now();
    for (Slot& slot : m_slots) {
        if (slot.state == State::AwaitingServerClose) {
            ++m_tally.halfClosesWaiting;
            // Without the server's close nothing proves that the scan was read, so it counts as
            // unconfirmed.
            if (!slot.scan.empty()) {
                m_unconfirmed.push_back(std::move(slot.scan));
            }
            m_tally.longestHalfCloseWait =
                std::max(m_tally.longestHalfCloseWait,
                         std::chrono::duration<double>(now - slot.since).count());
        }
        Drop(slot);
    }
    ::close(m_epoll);
    m_epoll = -1;
}

void ChurnClients::Run() {
    for (Slot& slot : m_slots) {
        Connect(slot);
    }
    epoll_event events[256];
    while (!m_stop) {
        // The 20 ms timeout bounds how long a stop request goes unnoticed, and lets idle slots
        // retry even when no socket has an event.
        const int ready = ::epoll_wait(m_epoll, events, 256, 20);
        for (int i = 0; i < ready; ++i) {
            Slot& slot = m_slots[events[i].data.u32];
            if (slot.state == State::Connecting) {
                // Writability only says that the connect has finished; SO_ERROR tells whether it
                // succeeded.
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(slot.handle, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error != 0) {
                    ++m_tally.failedConnects;
                    Drop(slot);
                } else {
                    ++m_tally.connections;
                    Leave(slot);
                }
            } else if (slot.state == State::AwaitingServerClose) {
                char buffer[64];
                const long n = ::recv(slot.handle, buffer, sizeof buffer, 0);
                // Zero is the server's close, and a lasting error such as a reset also ends the
                // wait. Received data is discarded and the slot keeps waiting; anything left
                // unread raises the event again.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    ++(n == 0 ? m_tally.halfCloses : m_tally.halfClosesRefused);
                    if (!slot.scan.empty()) {
                        (n == 0 ? m_confirmed : m_unconfirmed).push_back(std::move(slot.scan));
                    }
                    m_tally.longestHalfCloseWait =
                        std::max(m_tally.longestHalfCloseWait,
                                 std::chrono::duration<double>(Clock::now() - slot.since).count());
                    Drop(slot);
                }
            }
        }
        // Slots whose connection ended, or failed to start, connect again.
        for (Slot& slot : m_slots) {
            if (slot.state == State::Idle && !m_stop) {
                Connect(slot);
            }
        }
    }
}

void ChurnClients::Connect(Slot& slot) {
    slot.handle = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (slot.handle < 0) {
        ++m_tally.failedConnects;
        return;
    }
    // From 127.0.0.1 to 127.0.0.254, the port chosen only at connect, so
    // that the devices do not run out of ports between them.
    const int noPortYet = 1;
    ::setsockopt(slot.handle, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &noPortYet, sizeof noPortYet);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK + slot.index % 254);
    ::bind(slot.handle, reinterpret_cast<sockaddr*>(&local), sizeof local);

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(slot.handle, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 &&
        errno != EINPROGRESS) {
        ++m_tally.failedConnects;
        Drop(slot);
        return;
    }
    slot.state = State::Connecting;
    // Watched only once the connect is under way, since Linux reports a socket that has not begun
    // connecting as writable, which Run would take for success.
    epoll_event watch{};
    watch.events = EPOLLOUT;
    watch.data.u32 = slot.index;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, slot.handle, &watch);
}

void ChurnClients::Leave(Slot& slot) {
    const std::uint64_t n = slot.connections++;
    // Six connections make a round: 0 to 2 send a scan and then close, reset or half-close; 3 to 5
    // do the same without a scan. The third connection of slot 4 has n = 2, sends "C4.2" and
    // half-closes.
    const int way = int(n % 6);
    slot.scan.clear();
    if (way < 3) {
        char text[48];
        std::snprintf(text, sizeof text, "C%u.%llu\r\n", slot.index, (unsigned long long)n);
        std::string scan = text;
        if (::send(slot.handle, scan.data(), scan.size(), MSG_NOSIGNAL) == long(scan.size())) {
            ++m_tally.scans;
            if (way == 2) {
                slot.scan = std::move(scan);
            } else {
                m_unconfirmed.push_back(std::move(scan));
            }
        }
    }
    switch (way % 3) {
        case 0:  // an orderly close
            Drop(slot);
            break;
        case 1: {  // a reset: the connection is discarded at once
            // Lingering switched on with a zero timeout makes close send a reset and discard
            // unsent data.
            const linger abort{1, 0};
            ::setsockopt(slot.handle, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            Drop(slot);
            break;
        }
        default: {  // a half-close, then waiting for the server's close
            ::shutdown(slot.handle, SHUT_WR);
            slot.state = State::AwaitingServerClose;
            slot.since = Clock::now();
            // Watching for writability must end here, or the socket would stay ready and wake the
            // loop on every pass.
            epoll_event watch{};
            watch.events = EPOLLIN;
            watch.data.u32 = slot.index;
            ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, slot.handle, &watch);
            break;
        }
    }
}

void ChurnClients::Drop(Slot& slot) {
    if (slot.handle >= 0) {
        ::close(slot.handle);  // also leaves the epoll set
        slot.handle = -1;
    }
    slot.state = State::Idle;
}
