#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// Devices that come and go in a tight loop. Each of `slots` devices connects,
// leaves in one of the ways devices leave, and connects again, as fast as the
// server takes them in. In turn a connection sends one scan or nothing, and
// then closes, resets, or half-closes and waits for the server's close. The
// devices come from addresses spread over 127.0.0.x. They run on a thread of
// their own from Start to Stop; when Stop returns, every socket they opened
// is closed.
//
// A scan is confirmed when the server answered its half-close with a close of
// its own: the server read up to the end, so it must show the scan. Any other
// scan may never reach the server: when devices connect faster than the server
// accepts, its listen backlog overflows and the system may drop a connection
// the device already believes open, scan and all.
class ChurnClients {
public:
    struct Tally {
        std::uint64_t connections = 0;     // connects that completed
        std::uint64_t failedConnects = 0;  // refused, reset or timed out
        std::uint64_t scans = 0;
        std::uint64_t halfCloses = 0;         // answered by the server's close
        std::uint64_t halfClosesRefused = 0;  // answered by a reset from the system
        std::uint64_t halfClosesWaiting = 0;  // at Stop, still without an answer
        double longestHalfCloseWait = 0;      // seconds, answered or not
    };

    ChurnClients(std::uint16_t port, int slots);
    ~ChurnClients();
    ChurnClients(const ChurnClients&) = delete;
    ChurnClients& operator=(const ChurnClients&) = delete;

    void Start();
    void Stop();

    // Read these after Stop.
    const Tally& Counts() const { return m_tally; }
    // The scans sent, "C<slot>.<n>\r\n", in no particular order.
    const std::vector<std::string>& ConfirmedScans() const { return m_confirmed; }
    const std::vector<std::string>& UnconfirmedScans() const { return m_unconfirmed; }

private:
    struct Slot;
    void Run();
    void Connect(Slot& slot);
    void Leave(Slot& slot);
    void Drop(Slot& slot);

    std::uint16_t m_port;
    std::vector<Slot> m_slots;
    int m_epoll = -1;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
    Tally m_tally;
    std::vector<std::string> m_confirmed;
    std::vector<std::string> m_unconfirmed;
};
