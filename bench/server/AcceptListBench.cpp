// What taking in one more client costs the main window as clients pile up:
// with 100, 1,000 and 10,000 devices already connected and listed, and with
// an empty received-data view and one holding 50 MiB of scanner text
// (30 characters and CR LF a line). Each iteration connects one more device
// from 127.0.0.x and runs the window's event loop until the client is in the
// list (and the loop's next turns, which may finish the list's layout); it
// is then closed and removed outside the timing. The server page is shown,
// as when a user watches devices join.
//
// Target: the cost per accepted client at 10,000 clients and 50 MiB within
// 1.5 times the cost at 100 clients and an empty view; all clients listed.
// The counters give the time inside AcceptClient alone, the time to remove
// the client again, and resident memory per connected client (measured on
// the way up, with the view empty).
//
// Run it alone: QT_QPA_PLATFORM defaults to offscreen; the devices run in a
// child process.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/load/support/BenchWindow.h"
#include "bench/load/support/DeviceFleet.h"
#include "bench/load/support/FleetConnection.h"
#include "bench/load/support/LoopbackDevice.h"
#include "bench/load/support/ProcessStats.h"
#include "exchange/pages/CReceDlg.h"
#include "exchange/received/ReceivedText.h"

namespace {

constexpr long kOpenFiles = 20000;
constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBlockUnits = 4096;
constexpr int kBoundMs = 5000;

struct Rig {
    std::unique_ptr<DeviceFleet> fleet;
    std::unique_ptr<BenchWindow> window;
    std::uint16_t port = 0;
    int textMiB = 0;
    long residentWithoutClients = 0;
    std::uint32_t nextSource = 0;
    std::uint32_t mostClients = 0;
};

Rig* g_rig = nullptr;

// Scanner lines, as decoded text, the way a read of 4096 bytes brings them.
std::u16string ScannerBlock(std::size_t offset) {
    std::u16string block(kBlockUnits, u'0');
    for (std::size_t i = 0; i < kBlockUnits; ++i) {
        const std::size_t column = (offset + i) % 32;
        block[i] = column == 30   ? u'\r'
                   : column == 31 ? u'\n'
                                  : char16_t(u'0' + ((offset + i) / 32 + column) % 10);
    }
    return block;
}

// Fills the view as the receive path does after decoding each block.
void FillReceivedText(BenchWindow& window, int mib) {
    window.ClearReceived();
    CReceDlg& page = *window.Window().RecePage();
    for (std::size_t at = 0; at < std::size_t(mib) * kMiB; at += kBlockUnits) {
        page.m_receivedText.Append(ScannerBlock(at));
        page.Push();
        page.ScrollToEnd();
    }
    PumpUntil([] { return false; }, 50);
}

bool AllListed(BenchWindow& window, std::uint32_t clients) {
    return window.ListRows() == int(clients) && window.ComboRows() == int(clients) &&
           window.CountText() == QString::number(clients);
}

void AcceptAndList(benchmark::State& state) {
    Rig& rig = *g_rig;
    BenchWindow& window = *rig.window;
    const auto clients = std::uint32_t(state.range(0));
    const int mib = int(state.range(1));
    // Devices come and go with the list out of sight: with it shown, every
    // change of the list can cost in proportion to its length.
    window.ShowReceivedPage();
    FleetReply totals;

    if (mib != rig.textMiB) {
        SetConnectedDevices(*rig.fleet, window, rig.port, 0, 0, 120'000, totals);
        FillReceivedText(window, mib);
        rig.textMiB = mib;
        rig.residentWithoutClients = 0;
    }
    if (rig.residentWithoutClients == 0 && window.ListRows() == 0) {
        rig.residentWithoutClients = ResidentBytes();
    }
    // Memory a client holds shows only while the count rises for the first time;
    // after a fall, new clients reuse what the closed ones freed.
    const bool firstRise = clients > rig.mostClients;
    rig.mostClients = std::max(rig.mostClients, clients);
    const std::int64_t start = NowMicros();
    if (!SetConnectedDevices(*rig.fleet, window, rig.port, clients, 0, 300'000, totals) ||
        !AllListed(window, clients)) {
        const std::string why = std::to_string(window.ListRows()) + " of " +
                                std::to_string(clients) + " clients listed after " +
                                std::to_string((NowMicros() - start) / 1'000'000) + " s";
        state.SkipWithError(why.c_str());
        return;
    }
    const double residentPerClient =
        double(ResidentBytes() - rig.residentWithoutClients) / double(clients);
    if (state.range(2)) {
        window.ShowServerPage();
        PumpUntil([] { return false; }, 100);
    }

    ObservedWindow& observed = window.Window();
    observed.accepts = 0;
    observed.acceptSeconds = 0;
    double removeSeconds = 0;
    for (auto _ : state) {
        // Connected from the window's own thread: loopback completes the
        // handshake without the server, which accepts on its next turn.
        const int device = ConnectDevice(rig.port, rig.nextSource++, 2);
        const bool listed =
            device >= 0 &&
            PumpUntil([&] { return window.ListRows() == int(clients) + 1; }, kBoundMs);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        state.PauseTiming();
        const std::int64_t closed = NowMicros();
        if (device >= 0) {
            close(device);
        }
        const bool removed = PumpUntil([&] { return window.ListRows() == int(clients); }, kBoundMs);
        removeSeconds += double(NowMicros() - closed) / 1e6;
        state.ResumeTiming();
        if (!listed || !removed) {
            state.SkipWithError("a client was not listed or not removed in time");
            break;
        }
    }
    const double n = double(std::max<std::uint64_t>(1, observed.accepts));
    state.counters["accept_handler_us"] = 1e6 * observed.acceptSeconds / n;
    state.counters["remove_us"] =
        1e6 * removeSeconds / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["all_listed"] = AllListed(window, clients) ? 1 : 0;
    if (firstRise) {
        state.counters["resident_bytes_per_client"] = residentPerClient;
    }
}

BENCHMARK(AcceptAndList)
    ->ArgNames({"clients", "text_MiB", "server_page"})
    ->ArgsProduct({{100, 1000, 10000}, {0}, {1, 0}})
    ->ArgsProduct({{100, 1000, 10000}, {50}, {1, 0}})
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Rig rig;
    rig.fleet = DeviceFleet::Spawn(kOpenFiles);
    if (!rig.fleet || RaiseOpenFileLimit(kOpenFiles) < 10'500) {
        std::fprintf(stderr, "cannot start the devices or raise the open-file limit\n");
        return 2;
    }
    BenchEnvironment environment;
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    rig.window = std::make_unique<BenchWindow>();
    rig.port = rig.window->Listen();
    g_rig = &rig;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rig.window.reset();
    return 0;
}
