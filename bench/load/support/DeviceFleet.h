#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// What the device process reports after each command.
struct FleetReply {
    std::uint32_t connected = 0;       // devices connected after the command
    std::uint32_t failedConnects = 0;  // refused, reset or not done within the bound
    std::uint32_t slowConnects =
        0;  // over 500 ms: a handshake the server dropped and the device retried
    std::int64_t slowestConnectMicros = 0;
    std::uint64_t scansSent = 0;
    std::uint64_t sendFailures = 0;
    std::int64_t latestSendMicros = 0;  // how far the worst send fell behind its schedule
    std::uint32_t closedByServer = 0;   // connections the server closed or reset
    double cpuSeconds = 0;              // of the device process so far
};

// Devices played by a child process, so that their sockets count against its
// own open-file limit and none of their work runs on the window's thread. It
// is forked before the driver starts any thread and takes commands over a
// socket pair. Every wait on either side is bounded; the child dies with its
// parent.
class DeviceFleet {
public:
    // Call first thing in main, before QApplication or any thread exists.
    static std::unique_ptr<DeviceFleet> Spawn(long openFiles);
    ~DeviceFleet();
    DeviceFleet(const DeviceFleet&) = delete;
    DeviceFleet& operator=(const DeviceFleet&) = delete;

    // The commands return at once; the caller keeps its event loop turning
    // (the server has to accept) and collects the reply with TakeReply.
    //
    // Connects count more devices to 127.0.0.1:port, each bound first to a
    // source address from 127.0.0.2 to 127.0.0.251 in turn, with at most
    // inFlight handshakes under way at once; with perSecond, no more than
    // that many connects begin in a second, evenly spread.
    void Connect(std::uint16_t port, std::uint32_t count, std::uint32_t inFlight,
                 std::uint32_t perSecond = 0);
    // Closes the newest count devices.
    void CloseNewest(std::uint32_t count);
    // Every device sends one scan a second for `seconds` (at most 99) from
    // epochMicros on, the devices spread evenly over each second. A device
    // whose send fails sends nothing more.
    void SendScans(std::int64_t epochMicros, std::uint32_t seconds);

    // The reply to the last command, once it has come.
    std::optional<FleetReply> TakeReply();
    // After the reply to SendScans: the scans each device sent, in the order
    // the devices connected; empty if they do not come within timeoutMs.
    std::vector<std::uint8_t> SentCounts(int timeoutMs);

private:
    DeviceFleet(pid_t child, int control) : m_child(child), m_control(control) {}
    void Request(std::uint32_t kind, std::uint32_t count, std::uint32_t inFlight,
                 std::uint16_t port, std::int64_t epochMicros, std::uint32_t perSecond = 0);

    pid_t m_child;
    int m_control;
};
