// Devices coming back all at once, as after a restart of the server or of
// the network: 5000 devices connect at 1000 a second, with no limit on the
// handshakes under way, to the real main window with its server page shown.
// Once all are listed, each sends a scan a second for a few seconds; then
// all of them close and the storm comes again, for the given rounds.
//
// Targets, every round: all devices accepted and listed (both lists and the
// count), no connect slower than 0.5 s (a handshake the listen queue had no
// room for costs its device a retry a second later), no listen-queue
// overflow, and every scan shown exactly once, whole.
//
//   reconnect_storm_driver [--devices N] [--rate R] [--rounds K] [--seconds S]
//
// The driver runs in a network namespace of its own with only loopback, so
// that the kernel's listen counters it reads (/proc/net/netstat) count its
// own server alone. It needs user namespaces, or root.

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "bench/load/support/BenchWindow.h"
#include "bench/load/support/DeviceFleet.h"
#include "bench/load/support/ProcessStats.h"
#include "bench/load/support/ScanAudit.h"
#include "bench/load/support/ScanText.h"
#include "exchange/received/ReceivedText.h"

namespace {

constexpr long kOpenFiles = 20000;
constexpr std::int64_t kSlowConnectMicros = 500'000;
// How long a storm may take to be listed beyond its own length.
constexpr int kListGraceMs = 30'000;

struct Options {
    std::uint32_t devices = 5000;
    std::uint32_t rate = 1000;
    std::uint32_t rounds = 2;
    std::uint32_t seconds = 3;
};

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    if (argc % 2 == 0) {
        return std::nullopt;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (value.empty() || value.size() > 6 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        const auto number = std::uint32_t(std::stoul(value));
        if (name == "--devices") {
            options.devices = number;
        } else if (name == "--rate") {
            options.rate = number;
        } else if (name == "--rounds") {
            options.rounds = number;
        } else if (name == "--seconds") {
            options.seconds = number;
        } else {
            return std::nullopt;
        }
    }
    if (options.devices < 1 || options.devices > 12000 || options.rate < 1 || options.rounds < 1 ||
        options.seconds < 1 || options.seconds > 99) {
        return std::nullopt;
    }
    return options;
}

bool WriteFile(const char* path, const std::string& text) {
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const bool written = ::write(file, text.data(), text.size()) == long(text.size());
    ::close(file);
    return written;
}

// A network namespace of the driver's own, with loopback up. Entered before
// the device process is forked, so that both sides live in it.
bool EnterOwnNetworkNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNET) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            return false;
        }
        WriteFile("/proc/self/setgroups", "deny");
        if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = handle >= 0 && ::ioctl(handle, SIOCGIFFLAGS, &loopback) == 0 &&
                    (loopback.ifr_flags |= IFF_UP, ::ioctl(handle, SIOCSIFFLAGS, &loopback) == 0);
    if (handle >= 0) {
        ::close(handle);
    }
    return up;
}

// The TcpExt counters of this network namespace.
std::map<std::string, long long> TcpExtCounters() {
    std::ifstream file("/proc/net/netstat");
    std::map<std::string, long long> counters;
    std::string names;
    std::string values;
    while (std::getline(file, names) && std::getline(file, values)) {
        if (names.rfind("TcpExt:", 0) != 0) {
            continue;
        }
        std::istringstream nameWords(names.substr(7));
        std::istringstream valueWords(values.substr(7));
        std::string name;
        long long value = 0;
        while (nameWords >> name && valueWords >> value) {
            counters[name] = value;
        }
    }
    return counters;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

struct Round {
    bool listed = false;
    bool fast = false;
    bool noOverflow = false;
    bool scansClean = false;
};

Round RunRound(std::uint32_t round, const Options& options, DeviceFleet& fleet, BenchWindow& window,
               std::uint16_t port) {
    Round result;
    window.ClearReceived();
    const std::map<std::string, long long> before = TcpExtCounters();
    const std::int64_t start = NowMicros();
    window.Window().accepts = 0;
    window.Window().acceptSeconds = 0;
    fleet.Connect(port, options.devices, options.devices, options.rate);

    std::optional<FleetReply> reply;
    std::int64_t allListedAt = 0;
    const int stormMs = int(std::int64_t(options.devices) * 1000 / options.rate);
    PumpUntil(
        [&] {
            if (!reply) {
                reply = fleet.TakeReply();
            }
            if (allListedAt == 0 && window.ListRows() == int(options.devices)) {
                allListedAt = NowMicros();
            }
            return reply && allListedAt != 0;
        },
        stormMs + kListGraceMs);
    const std::map<std::string, long long> after = TcpExtCounters();
    const auto grew = [&](const char* name) {
        const auto was = before.find(name);
        const auto is = after.find(name);
        return (is == after.end() ? 0 : is->second) - (was == before.end() ? 0 : was->second);
    };

    result.listed = window.ListRows() == int(options.devices) &&
                    window.ComboRows() == int(options.devices) &&
                    window.CountText() == QString::number(options.devices);
    const FleetReply connect = reply.value_or(FleetReply{});
    result.fast = reply && connect.failedConnects == 0 && connect.slowConnects == 0 &&
                  connect.slowestConnectMicros <= kSlowConnectMicros;
    result.noOverflow = grew("ListenOverflows") == 0 && grew("ListenDrops") == 0;
    std::printf(
        "\nRound %u: %u devices at %u/s; %d listed (combo %d, count %s) %.2f s after the first "
        "connect; accept handler mean %.1f us\n",
        round, options.devices, options.rate, window.ListRows(), window.ComboRows(),
        window.CountText().toUtf8().constData(),
        allListedAt ? double(allListedAt - start) / 1e6 : -1.0,
        1e6 * window.Window().acceptSeconds /
            double(std::max<std::uint64_t>(1, window.Window().accepts)));
    std::printf("  connects: %u done, %u failed, %u over 0.5 s, slowest %.1f ms%s\n",
                connect.connected, connect.failedConnects, connect.slowConnects,
                double(connect.slowestConnectMicros) / 1000, reply ? "" : " (no reply)");
    std::printf(
        "  kernel: ListenOverflows +%lld, ListenDrops +%lld, TCPReqQFullDrop +%lld, "
        "TCPReqQFullDoCookies +%lld, SyncookiesSent +%lld\n",
        grew("ListenOverflows"), grew("ListenDrops"), grew("TCPReqQFullDrop"),
        grew("TCPReqQFullDoCookies"), grew("SyncookiesSent"));

    // Every device scans; the view must hold each scan once.
    const std::int64_t epoch = NowMicros() + 500'000;
    fleet.SendScans(epoch, options.seconds);
    std::optional<FleetReply> scanReply;
    PumpUntil([&] { return bool(scanReply = scanReply ? scanReply : fleet.TakeReply()); },
              int(options.seconds) * 1000 + 30'000);
    const std::vector<std::uint8_t> sentCounts = fleet.SentCounts(5000);
    const std::uint64_t sent = scanReply ? scanReply->scansSent : 0;
    PumpUntil([&] { return window.Text().Size() >= sent * kScanBytes; }, 10'000);
    const ScanAudit audit = AuditScans(window.Text().ToString(), sentCounts);
    result.scansClean = scanReply && sentCounts.size() == options.devices &&
                        sent == std::uint64_t(options.devices) * options.seconds && audit.Clean();
    std::printf(
        "  scans: %llu sent; in the view whole %llu, missing %llu, doubled %llu, malformed "
        "%llu, unsent %llu\n",
        static_cast<unsigned long long>(sent), static_cast<unsigned long long>(audit.whole),
        static_cast<unsigned long long>(audit.missing),
        static_cast<unsigned long long>(audit.doubled),
        static_cast<unsigned long long>(audit.malformed),
        static_cast<unsigned long long>(audit.unsent));
    std::printf(
        "  all listed: %s; no connect over 0.5 s: %s; no listen-queue overflow: %s; every scan "
        "once: %s\n",
        Verdict(result.listed), Verdict(result.fast), Verdict(result.noOverflow),
        Verdict(result.scansClean));

    // All devices go, to come back in the next round.
    fleet.CloseNewest(options.devices);
    std::optional<FleetReply> closed;
    PumpUntil(
        [&] {
            if (!closed) {
                closed = fleet.TakeReply();
            }
            return closed && window.ListRows() == 0;
        },
        30'000);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: %s [--devices 1..12000] [--rate R] [--rounds K] [--seconds 1..99]\n",
                     argv[0]);
        return 2;
    }
    const Options options = *parsed;
    // Raised while still allowed to: a user namespace may not raise it.
    const long openFiles = RaiseOpenFileLimit(kOpenFiles);
    if (!EnterOwnNetworkNamespace()) {
        std::fprintf(stderr, "cannot enter a network namespace of its own: %s\n",
                     std::strerror(errno));
        return 2;
    }
    std::unique_ptr<DeviceFleet> fleet = DeviceFleet::Spawn(kOpenFiles);
    if (!fleet || openFiles < long(options.devices) + 100) {
        std::fprintf(stderr, "cannot start the devices (open-file limit %ld)\n", openFiles);
        return 2;
    }
    BenchEnvironment environment;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    BenchWindow window;
    const std::uint16_t port = window.Listen();
    window.ShowServerPage();
    const std::string somaxconn = [] {
        std::ifstream file("/proc/sys/net/core/somaxconn");
        std::string value;
        file >> value;
        return value;
    }();
    std::printf(
        "Reconnect storm: %u devices at %u connects/s, %u rounds, %u scans each a round; server "
        "page shown; own network namespace (somaxconn %s)\n",
        options.devices, options.rate, options.rounds, options.seconds, somaxconn.c_str());
    if (port == 0) {
        std::printf("FAULT: the server did not start\n");
        return 1;
    }

    bool allMet = true;
    for (std::uint32_t round = 1; round <= options.rounds; ++round) {
        const Round result = RunRound(round, options, *fleet, window, port);
        allMet = allMet && result.listed && result.fast && result.noOverflow && result.scansClean;
    }
    std::printf("\nResult: %s\n", allMet ? "all targets met" : "TARGETS MISSED (see above)");
    return allMet ? 0 : 1;
}
