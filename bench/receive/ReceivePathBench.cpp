// The receive path end to end: devices on loopback send, and the real main
// window reads each block, decodes it (ASCII), appends it to the received-
// data view, which is shown and scrolls to the end, and to the save file.
//
// ReceiveStream: sustained input rate from 1 and from 100 devices streaming
// scanner lines (30 characters and CR LF) from a thread of their own; each
// iteration is 32 MiB, and runs until the view holds all of it. Target: at
// least 100 MB/s from one device with the save file on, and with the scan
// log on too. save_file:0 shows what the save file costs, scan_log:1 what
// the scan log adds; scan_log_rows_per_line is its rows per line received
// (1 when every line became one row).
//
// BlockWhenTheViewHolds: one 4096-byte block, sent from the window's own
// thread, until the view holds it, when the view already holds 1, 16 or
// 256 MiB, filled through the same path first; with scanner lines and with
// no line break at all. Target: the cost at 256 MiB within 1.3 times the
// cost at 1 MiB.
//
// resident_bytes_per_char: resident memory growth per received character,
// over the fill (or the stream). Target: at most 3. fill_MB_per_s: the input
// rate of the fill; input_MB_per_s is in decimal megabytes (bytes_per_second
// in binary ones). saved_ok: the save file holds exactly the view's
// characters as UTF-16.

#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "bench/load/support/BenchWindow.h"
#include "bench/load/support/LoopbackDevice.h"
#include "bench/load/support/ProcessStats.h"
#include "bench/receive/StreamSender.h"
#include "exchange/received/ReceivedText.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBlockBytes = 4096;
constexpr std::uint64_t kStreamBytes = 32 * kMiB;

// The window, its save file and the devices of the benchmark running now.
class Rig {
public:
    Rig()
        : m_savePath(m_saveFolder.filePath(QStringLiteral("received.txt"))),
          m_logPath(m_saveFolder.filePath(QStringLiteral("scans.csv"))) {
        m_port = m_window.Listen();
        m_window.SaveTo(m_savePath);
        m_window.ShowReceivedPage();
    }

    // Starts over with count devices of this shape, an empty view, an
    // empty save file and a new scan log, saving and logging or not.
    bool Restart(std::size_t count, StreamShape shape, bool save = true, bool log = false) {
        m_sender.reset();
        for (int device : m_devices) {
            close(device);
        }
        m_devices.clear();
        if (!PumpUntil([&] { return m_window.ListRows() == 0; }, 10'000)) {
            return false;
        }
        // A few at a time: the listen backlog is 5.
        while (m_devices.size() < count) {
            for (int i = 0; i < 5 && m_devices.size() < count; ++i) {
                const int device = ConnectDevice(m_port, m_nextSource++);
                if (device < 0) {
                    return false;
                }
                m_devices.push_back(device);
            }
            if (!PumpUntil([&] { return m_window.ListRows() == int(m_devices.size()); }, 10'000)) {
                return false;
            }
        }
        m_sender = std::make_unique<StreamSender>(m_devices, shape);
        m_window.ClearReceived();
        if (save) {
            m_window.SaveTo(m_savePath);
        } else {
            m_window.StopSaving();
        }
        m_saving = save;
        QFile::resize(m_savePath, 0);
        m_window.StopLoggingScans();
        QFile::remove(m_logPath);
        m_logging = log && m_window.LogScansTo(m_logPath);
        if (log != m_logging) {
            return false;
        }
        malloc_trim(0);
        PumpUntil([] { return false; }, 50);
        m_residentBase = ResidentBytes();
        return true;
    }

    // Streams bytes from all devices and runs the window until it has them.
    bool Stream(std::uint64_t bytes) {
        const std::size_t target = Text().Size() + bytes;
        m_sender->Start(bytes);
        const bool taken = PumpUntil([&] { return Text().Size() >= target; }, 300'000);
        return m_sender->Finish() && taken;
    }

    bool Block() {
        const std::size_t target = Text().Size() + kBlockBytes;
        return m_sender->SendNow(kBlockBytes) &&
               PumpUntil([&] { return Text().Size() >= target; }, 5'000);
    }

    void Report(benchmark::State& state) {
        state.counters["resident_bytes_per_char"] = double(ResidentBytes() - m_residentBase) /
                                                    double(std::max<std::size_t>(1, Text().Size()));
        const qint64 saved = m_saving ? qint64(2 * Text().Size()) : 0;
        state.counters["saved_ok"] =
            QFileInfo(m_savePath).size() == saved && m_window.Messages().empty();
        if (m_logging) {
            // Lines still waiting for their end become rows as the log stops.
            m_window.StopLoggingScans();
            m_logging = false;
            state.counters["scan_log_rows_per_line"] =
                double(CountRows()) / (double(Text().Size()) / 32.0);
        }
    }

    ReceivedText& Text() { return m_window.Text(); }

private:
    // Rows of the scan log, its header not counted.
    std::uint64_t CountRows() const {
        QFile file(m_logPath);
        if (!file.open(QIODevice::ReadOnly)) {
            return 0;
        }
        std::uint64_t lines = 0;
        while (!file.atEnd()) {
            const QByteArray chunk = file.read(1 << 20);
            lines += std::uint64_t(chunk.count('\n'));
        }
        return lines > 0 ? lines - 1 : 0;
    }

    BenchWindow m_window;
    QTemporaryDir m_saveFolder;
    QString m_savePath;
    QString m_logPath;
    bool m_logging = false;
    std::uint16_t m_port = 0;
    std::uint32_t m_nextSource = 0;
    std::vector<int> m_devices;
    std::unique_ptr<StreamSender> m_sender;
    bool m_saving = true;
    long m_residentBase = 0;
};

Rig* g_rig = nullptr;

void ReceiveStream(benchmark::State& state) {
    Rig& rig = *g_rig;
    if (!rig.Restart(std::size_t(state.range(0)), StreamShape::kScannerLines, state.range(1),
                     state.range(2))) {
        state.SkipWithError("the devices did not connect");
        return;
    }
    for (auto _ : state) {
        if (!rig.Stream(kStreamBytes)) {
            state.SkipWithError("the stream did not arrive whole");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kStreamBytes));
    state.counters["input_MB_per_s"] = benchmark::Counter(
        double(state.iterations()) * double(kStreamBytes) / 1e6, benchmark::Counter::kIsRate);
    rig.Report(state);
}

BENCHMARK(ReceiveStream)
    ->ArgNames({"clients", "save_file", "scan_log"})
    ->Args({1, 1, 0})
    ->Args({100, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 1})
    ->Args({100, 1, 1})
    ->Iterations(8)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BlockWhenTheViewHolds(benchmark::State& state) {
    Rig& rig = *g_rig;
    const std::uint64_t held = std::uint64_t(state.range(0)) * kMiB;
    const auto shape = state.range(1) ? StreamShape::kNoBreaks : StreamShape::kScannerLines;
    if (!rig.Restart(1, shape)) {
        state.SkipWithError("the device did not connect");
        return;
    }
    const std::int64_t start = NowMicros();
    if (!rig.Stream(held)) {
        state.SkipWithError("the fill did not arrive whole");
        return;
    }
    state.counters["fill_MB_per_s"] = double(held) / double(NowMicros() - start);
    rig.Report(state);
    PumpUntil([] { return false; }, 50);

    for (auto _ : state) {
        if (!rig.Block()) {
            state.SkipWithError("a block did not arrive");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBlockBytes));
}

BENCHMARK(BlockWhenTheViewHolds)
    ->ArgNames({"MiB", "no_breaks"})
    ->ArgsProduct({{1, 16, 256}, {0, 1}})
    ->Iterations(1000)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RaiseOpenFileLimit(1024);
    BenchEnvironment environment;
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    auto rig = std::make_unique<Rig>();
    g_rig = rig.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
