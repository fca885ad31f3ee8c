// Ten thousand scanners on one server for a minute. Each device connects
// over loopback, then sends a 30-byte scan (28 characters and CR LF) once a
// second, the devices spread evenly over each second, into the real main
// window with the save file on. The driver reports scans per second, the
// delay from send to view and to screen, processor and memory use and the
// longest wait of the event loop, then checks that the view and the save
// file hold every scan exactly once, whole.
//
// Targets: every scan shown and saved exactly once; 99th percentile delay
// under 100 ms; no event-loop stall over 100 ms.
//
//   scan_load_driver [--devices N] [--seconds S] [--page received|server]
//                    [--in-flight K] [--scan-log on|off]
//
// --scan-log on turns the scan log on as well (through the Settings menu);
// its rows must then hold every scan exactly once and whole too.
//
// --in-flight 0 (the default) connects the devices in turns the listen
// backlog can hold, and the scans start once all are listed. K > 0 lets them
// all connect at once with up to K handshakes under way, as after a restart
// of the server; the scans then start when the devices think they are
// connected, and the report shows how many the server had taken in. The
// devices run in a child process with epoll.

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "bench/load/support/BenchWindow.h"
#include "bench/load/support/DeviceFleet.h"
#include "bench/load/support/FleetConnection.h"
#include "bench/load/support/LoopProbe.h"
#include "bench/load/support/ProcessStats.h"
#include "bench/load/support/ScanAudit.h"
#include "bench/load/support/ScanText.h"
#include "bench/load/support/ScanTracker.h"
#include "exchange/received/ReceivedText.h"

namespace {

constexpr long kOpenFiles = 20000;
constexpr std::int64_t kTargetMicros = 100'000;

struct Options {
    std::uint32_t devices = 10000;
    std::uint32_t seconds = 60;
    bool receivedPage = true;
    std::uint32_t inFlight = 0;
    bool scanLog = false;
};

std::optional<std::uint32_t> Number(const std::string& text) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::uint32_t(std::stoul(text));
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        const std::optional<std::uint32_t> number = Number(value);
        if (name == "--page" && (value == "server" || value == "received")) {
            options.receivedPage = value == "received";
        } else if (name == "--scan-log" && (value == "on" || value == "off")) {
            options.scanLog = value == "on";
        } else if (!number) {
            return std::nullopt;
        } else if (name == "--devices") {
            options.devices = *number;
        } else if (name == "--seconds") {
            options.seconds = *number;
        } else if (name == "--in-flight") {
            options.inFlight = *number;
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || options.devices < 1 || options.devices > 12000 || options.seconds < 1 ||
        options.seconds > 99) {
        return std::nullopt;
    }
    return options;
}

struct Spread {
    double p50 = 0, p99 = 0, max = 0;  // milliseconds
};

Spread SpreadOf(std::vector<std::int32_t> micros) {
    if (micros.empty()) {
        return {};
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return double(micros[std::min(micros.size() - 1, std::size_t(q * double(micros.size())))]) /
               1000;
    };
    return {at(0.50), at(0.99), double(micros.back()) / 1000};
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

double Mib(long bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

std::u16string SavedText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    std::u16string text(std::size_t(bytes.size() / 2), u'\0');
    qFromLittleEndian<char16_t>(bytes.constData(), qsizetype(text.size()), text.data());
    return text;
}

// The text column of the scan log's rows, each row's text ended by CR LF as
// the devices sent it. Scans hold no comma or quote, so the text is all
// that follows a row's third comma.
std::u16string ScanLogText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QList<QByteArray> rows = file.readAll().split('\n');
    std::u16string text;
    for (qsizetype i = 1; i < rows.size(); ++i) {  // row 0 is the header
        QByteArray row = rows[i];
        if (row.endsWith('\r')) {
            row.chop(1);
        } else if (row.isEmpty() && i == rows.size() - 1) {
            break;
        }
        qsizetype comma = -1;
        for (int field = 0; field < 3 && (comma = row.indexOf(',', comma + 1)) >= 0; ++field) {
        }
        text += QString::fromUtf8(row.mid(comma + 1)).toStdU16String() + u"\r\n";
    }
    return text;
}

void PrintAudit(const char* where, const ScanAudit& audit) {
    std::printf(
        "  %-10s whole %llu, missing %llu, doubled %llu, malformed %llu, unsent %llu, "
        "ends with CR LF: %s -> %s\n",
        where, static_cast<unsigned long long>(audit.whole),
        static_cast<unsigned long long>(audit.missing),
        static_cast<unsigned long long>(audit.doubled),
        static_cast<unsigned long long>(audit.malformed),
        static_cast<unsigned long long>(audit.unsent), audit.endsWithBreak ? "yes" : "no",
        audit.Clean() ? "clean" : "FAULT");
}

// Switching to the server page lays out its whole client list at once.
std::int64_t LongestWaitAfterShowingServerPage(BenchWindow& window) {
    LoopProbe probe;
    probe.Start();
    window.ShowServerPage();
    PumpUntil([] { return false; }, 300);
    probe.Stop();
    return probe.Waits().empty() ? 0
                                 : *std::max_element(probe.Waits().begin(), probe.Waits().end());
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> parsed = ParseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr,
                     "usage: %s [--devices 1..12000] [--seconds 1..99] [--page received|server] "
                     "[--in-flight K] [--scan-log on|off]\n",
                     argv[0]);
        return 2;
    }
    const Options options = *parsed;
    std::unique_ptr<DeviceFleet> fleet = DeviceFleet::Spawn(kOpenFiles);
    const long openFiles = RaiseOpenFileLimit(kOpenFiles);
    if (!fleet || openFiles < long(options.devices) + 100) {
        std::fprintf(stderr, "cannot start the devices (open-file limit %ld)\n", openFiles);
        return 2;
    }
    BenchEnvironment environment;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QTemporaryDir saveFolder;
    const QString savePath = saveFolder.filePath(QStringLiteral("scans.txt"));
    const QString logPath = saveFolder.filePath(QStringLiteral("scans.csv"));

    BenchWindow window;
    const std::uint16_t port = window.Listen();
    window.SaveTo(savePath);
    if (options.scanLog && !window.LogScansTo(logPath)) {
        std::fprintf(stderr, "the scan log did not turn on\n");
        return 2;
    }
    if (options.receivedPage) {
        window.ShowReceivedPage();
    }
    std::printf(
        "Scan load: %u devices, %u s, one %zu-byte scan a second each; %s page shown; "
        "save file on; scan log %s\n",
        options.devices, options.seconds, kScanBytes,
        options.receivedPage ? "received-data" : "server", options.scanLog ? "on" : "off");

    // Connecting.
    const long residentEmpty = ResidentBytes();
    LoopProbe connectProbe;
    connectProbe.Start();
    const std::int64_t connectStart = NowMicros();
    FleetReply connectReply;
    bool connected = false;
    if (options.inFlight == 0) {
        connected =
            SetConnectedDevices(*fleet, window, port, options.devices, 0, 300'000, connectReply);
    } else {
        // A handshake the backlog has no room for may still complete on the
        // device's side (a SYN cookie); the server then takes the connection
        // in only with the device's first data. So the scans start once the
        // devices are done, listed or not.
        fleet->Connect(port, options.devices, options.inFlight);
        std::optional<FleetReply> reply;
        PumpUntil([&] { return bool(reply = reply ? reply : fleet->TakeReply()); }, 120'000);
        connected = reply && reply->connected == options.devices;
        if (reply) {
            connectReply = *reply;
        }
        PumpUntil([&] { return window.ListRows() == int(options.devices); }, 10'000);
    }
    const double connectSeconds = double(NowMicros() - connectStart) / 1e6;
    connectProbe.Stop();
    const long residentConnected = ResidentBytes();
    const bool listed = window.ListRows() == int(options.devices) &&
                        window.ComboRows() == int(options.devices) &&
                        window.CountText() == QString::number(options.devices);
    std::printf(
        "\nConnect: %u listed of %u in %.1f s (%.0f accepts/s; accept handler mean %.1f "
        "us); failed %u, slow (>500 ms) %u, slowest %.0f ms; lists and count agree: %s\n",
        window.ListRows(), options.devices, connectSeconds,
        double(window.ListRows()) / connectSeconds,
        1e6 * window.Window().acceptSeconds /
            double(std::max<std::uint64_t>(1, window.Window().accepts)),
        connectReply.failedConnects, connectReply.slowConnects,
        double(connectReply.slowestConnectMicros) / 1000, listed ? "yes" : "NO");
    const Spread connectWaits = SpreadOf(connectProbe.Waits());
    std::printf(
        "  event loop while connecting: posted-event wait p50 %.2f ms, p99 %.2f ms, "
        "max %.2f ms; timer late by up to %.2f ms\n",
        connectWaits.p50, connectWaits.p99, connectWaits.max,
        double(connectProbe.LongestTimerLateMicros()) / 1000);
    std::printf("  resident memory %.1f MiB -> %.1f MiB: %.0f bytes a client\n", Mib(residentEmpty),
                Mib(residentConnected),
                double(residentConnected - residentEmpty) / double(std::max(1, window.ListRows())));
    if (!connected) {
        std::printf("FAULT: the devices did not all connect%s\n",
                    options.inFlight == 0 ? " and get listed" : "");
        return 1;
    }

    // Scanning.
    const std::int64_t epoch = NowMicros() + 1'000'000;
    ScanTracker tracker(window, epoch);
    LoopProbe scanProbe;
    scanProbe.Start();
    const double processCpu = ProcessCpuSeconds();
    const double threadCpu = ThreadCpuSeconds();
    const double devicesCpu = connectReply.cpuSeconds;
    fleet->SendScans(epoch, options.seconds);

    std::optional<FleetReply> scanReply;
    std::int64_t repliedAt = 0;
    const std::int64_t bound = epoch + std::int64_t(options.seconds + 30) * 1'000'000;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        const std::int64_t now = NowMicros();
        if (!scanReply && (scanReply = fleet->TakeReply())) {
            repliedAt = now;
        }
        const bool allTaken =
            scanReply && tracker.Taken() + tracker.Malformed() >= scanReply->scansSent;
        if (allTaken || (scanReply && now - repliedAt > 5'000'000) || now > bound) {
            loop.quit();
        }
    });
    check.start(50);
    loop.exec();
    check.stop();
    const double wall = double(NowMicros() - epoch) / 1e6;
    const double processCpuUsed = ProcessCpuSeconds() - processCpu;
    const double threadCpuUsed = ThreadCpuSeconds() - threadCpu;
    scanProbe.Stop();
    const long residentAfter = ResidentBytes();
    // The view paints what came last once its repaint hold runs out.
    PumpUntil([] { return false; }, 100);

    const std::vector<std::uint8_t> sentCounts = fleet->SentCounts(5000);
    if (!scanReply || sentCounts.size() != options.devices) {
        std::printf("FAULT: the devices did not report back\n");
        return 1;
    }
    const std::uint64_t sent = scanReply->scansSent;
    const double sendSpan = double(tracker.LastTakenMicros() - epoch) / 1e6;
    std::vector<std::uint32_t> steady(tracker.PerSecond().begin(), tracker.PerSecond().end());
    if (steady.size() > 2) {
        steady = std::vector<std::uint32_t>(steady.begin() + 1, steady.end() - 1);
    }
    std::sort(steady.begin(), steady.end());

    std::printf(
        "\nScans: %llu sent (send failures %llu, closed by server %u, worst send %.1f ms "
        "behind schedule); %zu taken into the view\n",
        static_cast<unsigned long long>(sent),
        static_cast<unsigned long long>(scanReply->sendFailures), scanReply->closedByServer,
        double(scanReply->latestSendMicros) / 1000, tracker.Taken());
    std::printf("  handled %.0f scans/s over %.1f s; whole seconds: min %u, median %u, max %u\n",
                double(tracker.Taken()) / std::max(sendSpan, 1e-6), sendSpan,
                steady.empty() ? 0 : steady.front(), steady.empty() ? 0 : steady[steady.size() / 2],
                steady.empty() ? 0 : steady.back());

    const Spread toView = SpreadOf(tracker.ToView());
    const Spread toPaint = SpreadOf(tracker.ToPaint());
    const Spread waits = SpreadOf(scanProbe.Waits());
    const bool delayMet = toView.p99 * 1000 < double(kTargetMicros);
    const bool stallMet = waits.max * 1000 <= double(kTargetMicros) &&
                          scanProbe.LongestTimerLateMicros() <= kTargetMicros;
    std::printf("\n%-44s %9s %9s %9s  %s\n", "", "p50 ms", "p99 ms", "max ms", "target");
    std::printf("%-44s %9.2f %9.2f %9.2f  p99 < 100 ms: %s\n", "send -> in the view", toView.p50,
                toView.p99, toView.max, Verdict(delayMet));
    std::printf("%-44s %9.2f %9.2f %9.2f  (%zu scans painted)\n",
                "send -> first paint of the view after it", toPaint.p50, toPaint.p99, toPaint.max,
                tracker.ToPaint().size());
    std::printf("%-44s %9.2f %9.2f %9.2f  max <= 100 ms: %s\n",
                "event loop: wait of a posted event", waits.p50, waits.p99, waits.max,
                Verdict(stallMet));
    std::printf("%-44s %29.2f\n", "event loop: a 2 ms timer late by at most",
                double(scanProbe.LongestTimerLateMicros()) / 1000);

    std::printf(
        "\nProcessor over %.1f s: window process %.0f%% of a core (its UI thread %.0f%%), "
        "device process %.0f%%\n",
        wall, 100 * processCpuUsed / wall, 100 * threadCpuUsed / wall,
        100 * (scanReply->cpuSeconds - devicesCpu) / wall);
    std::printf(
        "Resident memory: %.1f MiB empty, %.1f MiB connected, %.1f MiB after the scans "
        "(peak %.1f MiB)\n",
        Mib(residentEmpty), Mib(residentConnected), Mib(residentAfter), Mib(PeakResidentBytes()));

    const std::u16string shown = window.Text().ToString();
    const std::u16string saved = SavedText(savePath);
    const ScanAudit inView = AuditScans(shown, sentCounts);
    const ScanAudit inFile = AuditScans(saved, sentCounts);
    std::printf("\nEvery scan exactly once and whole:\n");
    PrintAudit("view", inView);
    PrintAudit("save file", inFile);
    bool logClean = true;
    if (options.scanLog) {
        window.StopLoggingScans();
        const ScanAudit inLog = AuditScans(ScanLogText(logPath), sentCounts);
        PrintAudit("scan log", inLog);
        logClean = inLog.Clean();
    }
    const bool fileMatches = saved == shown;
    std::printf("  save file is the view's text as UTF-16LE: %s; message boxes: %zu\n",
                fileMatches ? "yes" : "NO", window.Messages().size());
    for (std::size_t i = 0; i < std::min<std::size_t>(3, window.Messages().size()); ++i) {
        std::printf("    box: %s\n", window.Messages()[i].c_str());
    }

    const std::int64_t pageSwitch = LongestWaitAfterShowingServerPage(window);
    std::printf(
        "\nShowing the server page with %d clients listed: event loop waits up to %.1f ms\n",
        window.ListRows(), double(pageSwitch) / 1000);

    const bool allListed = window.ListRows() == int(options.devices);
    if (!allListed) {
        std::printf("FAULT: %d of %u devices listed after the scans\n", window.ListRows(),
                    options.devices);
    }
    const bool allMet = allListed && inView.Clean() && inFile.Clean() && logClean && fileMatches &&
                        delayMet && stallMet &&
                        sent == std::uint64_t(options.devices) * options.seconds;
    std::printf("\nResult: %s\n", allMet ? "all targets met" : "TARGETS MISSED (see above)");
    return allMet ? 0 : 1;
}
