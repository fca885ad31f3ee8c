// One device floods the server, sending as fast as the loopback takes it,
// while other devices send short scans on a schedule. Reports how long the
// scans of the others took from send to view (p50, p99, max) while the flood
// ran, how fast the flood was read, the longest pass of the event loop, CPU
// and memory; then checks that the view holds every scan exactly once, whole,
// and every flood byte. Exits non-zero when a check fails.
//
//   faults_flood_driver [--seconds S] [--scanners N] [--interval-ms I]
//
// Defaults: 60 s, 50 scanners, each sending every 200 ms (250 scans/s).

#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/faults/LoopPassWatch.h"
#include "exchange/pages/CReceDlg.h"
#include "tests/faults/FaultSupport.h"
#include "tests/support/ListeningFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int seconds = 60;
    int scanners = 50;
    int intervalMs = 200;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--seconds") {
            options.seconds = value;
        } else if (name == "--scanners") {
            options.scanners = value;
        } else if (name == "--interval-ms") {
            options.intervalMs = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.seconds >= 1 && options.seconds <= 600 &&
           options.scanners >= 1 && options.scanners <= 1000 && options.intervalMs >= 1;
}

// "S" and nine digits, CR LF: one scan, told apart from the flood's 'f's.
std::string ScanText(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "S%09u\r\n", id);
    return text;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--seconds S] [--scanners N] [--interval-ms I]\n", argv[0]);
        return 2;
    }
    QTemporaryDir session;
    UsePrivateOffscreenSession(session);
    QApplication app(argc, argv);
    ListeningFixture fixture(0);
    ReceivedText& received = fixture.dialog.RecePage()->m_receivedText;

    auto flooder = fixture.Connect();
    std::vector<std::unique_ptr<LoopbackClient>> scanners;
    for (int i = 0; i < options.scanners; ++i) {
        scanners.push_back(fixture.Connect());
        if (!scanners.back()) {
            std::fprintf(stderr, "scanner %d could not connect\n", i);
            return 1;
        }
    }
    if (!flooder) {
        return 1;
    }

    std::atomic<bool> stop = false;
    std::atomic<bool> floodEnded = false;
    std::atomic<std::uint64_t> flooded = 0;
    std::thread flood([&] {
        const std::string chunk(64 * 1024, 'f');
        while (!stop && flooder->Send(chunk)) {
            flooded += chunk.size();
        }
        floodEnded = true;
    });

    // Scanners take turns, spread evenly over each interval.
    std::mutex sentMutex;
    std::map<std::uint32_t, Clock::time_point> sentAt;
    std::atomic<bool> scansEnded = false;
    std::thread scanning([&] {
        const auto step = std::chrono::microseconds(options.intervalMs * 1000 / options.scanners);
        auto next = Clock::now();
        for (std::uint32_t id = 0; !stop; ++id) {
            std::this_thread::sleep_until(next);
            next += step;
            {
                std::lock_guard lock(sentMutex);
                sentAt[id] = Clock::now();
            }
            scanners[id % scanners.size()]->Send(ScanText(id));
        }
        scansEnded = true;
    });

    // After every pass of the event loop: the scans that became visible, and
    // how long the pass before took.
    std::map<std::uint32_t, Clock::time_point> shownAt;
    std::uint64_t duplicates = 0;
    std::size_t scannedUpTo = 0;
    LoopPassWatch passes([&](Clock::time_point now) {
        const std::size_t size = received.Size();
        // A scan is whole once its LF is there; stop short of an unfinished one.
        std::size_t pos = scannedUpTo;
        while (pos < size) {
            if (received.At(pos) != u'S') {
                ++pos;
                continue;
            }
            if (pos + 12 > size) {
                break;
            }
            std::uint32_t id = 0;
            for (std::size_t i = 1; i < 10; ++i) {
                id = id * 10 + std::uint32_t(received.At(pos + i) - u'0');
            }
            if (!shownAt.emplace(id, now).second) {
                ++duplicates;
            }
            pos += 12;
        }
        scannedUpTo = pos;
    });
    passes.Start();

    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    QElapsedTimer elapsed;
    elapsed.start();
    RunUntil([&] { return elapsed.elapsed() >= options.seconds * 1000; },
             options.seconds * 1000 + 1000);
    const double floodSeconds = elapsed.elapsed() / 1000.0;
    const std::uint64_t floodRead = received.Size();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);

    stop = true;
    RunUntil([&] { return floodEnded && scansEnded; }, 10000);
    flood.join();
    scanning.join();
    const std::uint64_t scanBytes = sentAt.size() * 12;
    const bool allArrived = RunUntil([&] { return received.Size() >= flooded + scanBytes; }, 60000);
    passes.Stop();

    std::vector<double> delays;
    std::uint64_t missing = 0;
    for (const auto& [id, sent] : sentAt) {
        const auto shown = shownAt.find(id);
        if (shown == shownAt.end()) {
            ++missing;
            continue;
        }
        delays.push_back(std::chrono::duration<double, std::milli>(shown->second - sent).count());
    }
    std::uint64_t floodShown = 0;
    for (std::size_t i = 0; i < received.Size(); ++i) {
        floodShown += received.At(i) == u'f';
    }

    const auto cpuSeconds = [](const rusage& usage) {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    std::printf("flood: %d s, %d scanners every %d ms\n", options.seconds, options.scanners,
                options.intervalMs);
    std::printf("flood read: %.1f MB/s (%.0f MB in %.1f s)\n", floodRead / 1e6 / floodSeconds,
                floodRead / 1e6, floodSeconds);
    std::printf("scans: %zu sent, %zu shown, %llu missing, %llu shown twice\n", sentAt.size(),
                shownAt.size(), (unsigned long long)missing, (unsigned long long)duplicates);
    std::printf("scan delay send to view: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                Percentile(delays, 0.5), Percentile(delays, 0.99), Percentile(delays, 1.0));
    std::printf("longest event-loop pass: %.2f ms\n", passes.LongestMicros() / 1000.0);
    std::printf("CPU: %.1f s over %.1f s; max resident %ld MB\n",
                cpuSeconds(after) - cpuSeconds(before), floodSeconds, after.ru_maxrss / 1024);

    const bool ok = allArrived && missing == 0 && duplicates == 0 && floodShown == flooded &&
                    received.Size() == flooded + scanBytes && fixture.messages.messages.empty();
    std::printf("every byte shown once: %s (flood %llu of %llu, messages %zu)\n", ok ? "yes" : "NO",
                (unsigned long long)floodShown, (unsigned long long)flooded.load(),
                fixture.messages.messages.size());
    return ok ? 0 : 1;
}
