/*
 * Plays the devices in a forked child so that their work stays out of the window's process. The
 * parent's DeviceFleet writes one Command per message to a socket pair; the child carries them out
 * one at a time and answers each with a FleetReply, except kQuit. After a scan run a second
 * message follows with the number of scans each device sent, so the caller must take the reply
 * first and then SentCounts. In the child, m_devices and m_sent run in parallel by device index,
 * and m_indexOf leads from a socket handle back to that index.
 */
#include "bench/load/support/DeviceFleet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "bench/load/support/LoopbackDevice.h"
#include "bench/load/support/ProcessStats.h"
#include "bench/load/support/ScanText.h"

namespace {

enum Kind : std::uint32_t { kConnect, kCloseNewest, kSendScans, kQuit };

// Travels as raw bytes, which works because both ends are the same program after the fork. For
// kSendScans, count holds the seconds, not a number of devices.
struct Command {
    std::uint32_t kind = kQuit;
    std::uint32_t count = 0;
    std::uint32_t inFlight = 0;
    std::uint16_t port = 0;
    std::int64_t epochMicros = 0;
    std::uint32_t perSecond = 0;
};

// Shorter than the 120 s the driver waits, so a connect phase that stalls still ends in a reply.
constexpr std::int64_t kConnectBoundMicros = 60'000'000;
constexpr std::int64_t kSlowConnectMicros = 500'000;

// The device side of the socket pair, in the child process.
class DeviceProcess {
public:
    explicit DeviceProcess(int control) : m_control(control), m_epoll(epoll_create1(0)) {}

    void Run() {
        for (;;) {
            Command command;
            // When the parent's end closes, recv returns 0, so the child also ends without a
            // kQuit.
            if (recv(m_control, &command, sizeof command, 0) != sizeof command ||
                command.kind == kQuit) {
                return;
            }
            switch (command.kind) {
                case kConnect:
                    Connect(command.port, command.count, command.inFlight, command.perSecond);
                    break;
                case kCloseNewest:
                    CloseNewest(command.count);
                    break;
                case kSendScans:
                    // The cap keeps a device's count within the single byte m_sent has for it.
                    SendScans(command.epochMicros, std::min<std::uint32_t>(command.count, 99));
                    break;
                default:
                    break;
            }
            // Counts the devices held now, stopped ones included, not just those this command
            // added. The processor time is a running total, so a caller subtracts an earlier
            // reply's value.
            m_reply.connected = std::uint32_t(m_devices.size());
            m_reply.cpuSeconds = ProcessCpuSeconds();
            send(m_control, &m_reply, sizeof m_reply, 0);
            if (command.kind == kSendScans) {
                send(m_control, m_sent.data(), m_sent.size(), 0);
            }
            // Counters cover one command. A close by the server between commands is noticed, and
            // counted, in the next command that polls.
            m_reply = FleetReply{};
        }
    }

private:
    struct Device {
        int handle;
        bool stopped = false;  // closed by the server or a send failed
    };

    // Returns -1 on failure. With done false the handshake is still under way, and its outcome
    // comes later through EPOLLOUT.
    int OpenDevice(std::uint16_t port, std::size_t number, bool& done) {
        const int handle = DeviceSocket(std::uint32_t(number), SOCK_NONBLOCK);
        if (handle < 0) {
            return -1;
        }
        const sockaddr_in server = LoopbackServer(port);
        const int result =
            connect(handle, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        if (result != 0 && errno != EINPROGRESS) {
            close(handle);
            return -1;
        }
        done = result == 0;
        return handle;
    }

    void Watch(int handle, std::uint32_t events, int operation) {
        epoll_event event{};
        event.events = events;
        event.data.fd = handle;
        epoll_ctl(m_epoll, operation, handle, &event);
    }

    // Device indexes follow the order in which connects finish, not the order in which they began.
    // The three containers must change together.
    void Joined(int handle, std::int64_t started) {
        const std::int64_t took = NowMicros() - started;
        m_reply.slowestConnectMicros = std::max(m_reply.slowestConnectMicros, took);
        m_reply.slowConnects += took > kSlowConnectMicros;
        if (std::size_t(handle) >= m_indexOf.size()) {
            m_indexOf.resize(std::size_t(handle) + 1, -1);
        }
        m_indexOf[std::size_t(handle)] = int(m_devices.size());
        m_devices.push_back({handle});
        m_sent.push_back(0);
    }

    void Connect(std::uint16_t port, std::uint32_t count, std::uint32_t inFlight,
                 std::uint32_t perSecond) {
        std::unordered_map<int, std::int64_t> pending;  // handle: when its connect began
        const std::int64_t begin = NowMicros();
        const std::int64_t deadline = begin + kConnectBoundMicros;
        // With a rate, connect k is due k / perSecond seconds after the first.
        const auto due = [&](std::uint32_t k) {
            // At 200 a second, connect 50 is due 250 ms after the first. The cast keeps the
            // product from wrapping in 32 bits.
            return perSecond == 0 ? begin : begin + std::int64_t(k) * 1'000'000 / perSecond;
        };
        std::uint32_t started = 0;
        while ((started < count || !pending.empty()) && NowMicros() < deadline) {
            // The floor of 1 lets an inFlight of 0 still make progress. A failed connect counts as
            // started and is not tried again.
            while (started < count && pending.size() < std::max(1u, inFlight) &&
                   due(started) <= NowMicros()) {
                ++started;
                bool done = false;
                const std::int64_t now = NowMicros();
                const int handle = OpenDevice(port, m_devices.size() + pending.size(), done);
                if (handle < 0) {
                    ++m_reply.failedConnects;
                } else if (done) {
                    Watch(handle, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD);
                    Joined(handle, now);
                } else {
                    Watch(handle, EPOLLOUT, EPOLL_CTL_ADD);
                    pending.emplace(handle, now);
                }
            }
            epoll_event events[256];
            // Waits only 1 ms while a rate still has connects to start, so that they begin close
            // to their due times.
            const int n =
                epoll_wait(m_epoll, events, 256, perSecond == 0 || started == count ? 100 : 1);
            for (int i = 0; i < n; ++i) {
                const int handle = events[i].data.fd;
                const auto it = pending.find(handle);
                if (it == pending.end()) {
                    Readable(handle);
                    continue;
                }
                int error = 0;
                socklen_t length = sizeof error;
                // EPOLLOUT reports only that the connect has ended; SO_ERROR tells whether it
                // succeeded.
                getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length);
                const std::int64_t began = it->second;
                pending.erase(it);
                if (error != 0) {
                    ++m_reply.failedConnects;
                    close(handle);
                    continue;
                }
                Watch(handle, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_MOD);
                Joined(handle, began);
            }
        }
        for (const auto& [handle, began] : pending) {
            ++m_reply.failedConnects;
            close(handle);
        }
    }

    // The server sends nothing to a device; readable means it closed or reset.
    void Readable(int handle) {
        const int index =
            std::size_t(handle) < m_indexOf.size() ? m_indexOf[std::size_t(handle)] : -1;
        char buffer[512];
        const long n = recv(handle, buffer, sizeof buffer, MSG_DONTWAIT);
        // Data or an empty read leaves the watch in place; only end of stream or a real error goes
        // on.
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            return;
        }
        // The watch is level-triggered, so a closed socket left in it would wake every later
        // epoll_wait at once. The device keeps its slot, so the other indexes stay valid.
        Watch(handle, 0, EPOLL_CTL_DEL);
        if (index >= 0 && !m_devices[std::size_t(index)].stopped) {
            m_devices[std::size_t(index)].stopped = true;
            ++m_reply.closedByServer;
        }
    }

    void CloseNewest(std::uint32_t count) {
        // Taking from the back leaves the remaining devices' indexes unchanged.
        for (std::uint32_t i = 0; i < count && !m_devices.empty(); ++i) {
            const int handle = m_devices.back().handle;
            Watch(handle, 0, EPOLL_CTL_DEL);
            close(handle);
            // The system may give the same handle number to a later socket, which must not find
            // the old index.
            m_indexOf[std::size_t(handle)] = -1;
            m_devices.pop_back();
            m_sent.pop_back();
        }
    }

    void SendScans(std::int64_t epoch, std::uint32_t seconds) {
        const std::size_t devices = m_devices.size();
        const std::size_t total = devices * seconds;
        if (devices == 0) {
            return;
        }
        // With 10000 devices, turn 25000 is device 5000 in second 2, due 2.5 s after epoch.
        const auto due = [&](std::size_t turn) {
            return epoch + std::int64_t(turn / devices) * 1'000'000 +
                   std::int64_t(turn % devices) * 1'000'000 / std::int64_t(devices);
        };
        std::fill(m_sent.begin(), m_sent.end(), 0);
        for (std::size_t turn = 0; turn < total;) {
            std::int64_t now = NowMicros();
            // Reads the clock again after each turn, so a sender that has fallen behind catches up
            // without waiting and its lateness is measured afresh.
            for (; turn < total && due(turn) <= now; ++turn, now = NowMicros()) {
                m_reply.latestSendMicros = std::max(m_reply.latestSendMicros, now - due(turn));
                Device& device = m_devices[turn % devices];
                if (device.stopped) {
                    continue;
                }
                // Carries the actual time since epoch, not the due time, so a late turn does not
                // pass for delay on the server's side.
                const Scan scan{std::uint32_t(turn % devices), std::uint32_t(turn / devices),
                                NowMicros() - epoch};
                const std::string bytes = FormatScan(scan);
                // A full socket buffer fails here rather than blocking the other devices. A short
                // send also stops the device, since a further scan would run on from the torn one
                // in the stream.
                if (send(device.handle, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                    long(bytes.size())) {
                    ++m_sent[turn % devices];
                    ++m_reply.scansSent;
                } else {
                    ++m_reply.sendFailures;
                    device.stopped = true;
                }
            }
            const std::int64_t wait = turn < total ? due(turn) - NowMicros() : 0;
            epoll_event events[256];
            // Rounds up to whole milliseconds, so 2500 us waits 3 ms and a gap of 100 us does not
            // spin; a turn already overdue gives 0.
            const int n = epoll_wait(m_epoll, events, 256,
                                     int(std::clamp<std::int64_t>((wait + 999) / 1000, 0, 100)));
            for (int i = 0; i < n; ++i) {
                Readable(events[i].data.fd);
            }
        }
    }

    int m_control;
    int m_epoll;
    std::vector<Device> m_devices;
    std::vector<std::uint8_t> m_sent;
    std::vector<int> m_indexOf;  // by socket handle: the device's index, -1 for none
    FleetReply m_reply;
};

}  // namespace

std::unique_ptr<DeviceFleet> DeviceFleet::Spawn(long openFiles) {
    int pair[2];
    // SOCK_SEQPACKET keeps message boundaries, so one recv takes one whole struct.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return nullptr;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        close(pair[0]);
        close(pair[1]);
        return nullptr;
    }
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect no signal would come, so the child checks
        // that its parent is still the same.
        if (getppid() != parent) {
            _exit(1);
        }
        // While the child held this end too, it would not see the parent's end close.
        close(pair[0]);
        RaiseOpenFileLimit(openFiles);
        DeviceProcess(pair[1]).Run();
        // Leaves without running exit handlers or flushing output buffers copied from the parent.
        _exit(0);
    }
    close(pair[1]);
    return std::unique_ptr<DeviceFleet>(new DeviceFleet(child, pair[0]));
}

DeviceFleet::~DeviceFleet() {
    Request(kQuit, 0, 0, 0, 0);
    int status = 0;
    // Allows about 5 s for the child to quit, as it reads kQuit only after finishing its current
    // command.
    for (int i = 0; i < 100 && waitpid(m_child, &status, WNOHANG) == 0; ++i) {
        usleep(50'000);
    }
    // If the loop has already reaped the child, this returns -1, not 0, and the kill is skipped.
    if (waitpid(m_child, &status, WNOHANG) == 0) {
        kill(m_child, SIGKILL);
        waitpid(m_child, &status, 0);
    }
    close(m_control);
}

void DeviceFleet::Request(std::uint32_t kind, std::uint32_t count, std::uint32_t inFlight,
                          std::uint16_t port, std::int64_t epochMicros, std::uint32_t perSecond) {
    const Command command{kind, count, inFlight, port, epochMicros, perSecond};
    // MSG_NOSIGNAL keeps a dead child from ending this process with SIGPIPE; the loss shows only
    // as a reply that never comes.
    send(m_control, &command, sizeof command, MSG_NOSIGNAL);
}

void DeviceFleet::Connect(std::uint16_t port, std::uint32_t count, std::uint32_t inFlight,
                          std::uint32_t perSecond) {
    Request(kConnect, count, inFlight, port, 0, perSecond);
}

void DeviceFleet::CloseNewest(std::uint32_t count) {
    Request(kCloseNewest, count, 0, 0, 0);
}

void DeviceFleet::SendScans(std::int64_t epochMicros, std::uint32_t seconds) {
    Request(kSendScans, seconds, 0, 0, epochMicros);
}

std::optional<FleetReply> DeviceFleet::TakeReply() {
    FleetReply reply;
    // Does not block; nullopt can mean that the command is still running or that the child is
    // gone.
    if (recv(m_control, &reply, sizeof reply, MSG_DONTWAIT) != sizeof reply) {
        return std::nullopt;
    }
    return reply;
}

std::vector<std::uint8_t> DeviceFleet::SentCounts(int timeoutMs) {
    pollfd wait{m_control, POLLIN, 0};
    // Room for 131072 devices at one byte each; a longer message would be cut. An empty result
    // means that no counts arrived in time.
    std::vector<std::uint8_t> counts(1 << 17);
    if (poll(&wait, 1, timeoutMs) != 1) {
        return {};
    }
    const long n = recv(m_control, counts.data(), counts.size(), 0);
    counts.resize(n > 0 ? std::size_t(n) : 0);
    return counts;
}
