// What one received block costs the received-data view as the text piles up,
// and what the text costs in memory. A block is appended, the view takes it in
// and scrolls to the end, and the event loop runs, painting as it would on the
// page. The target is a cost at 256 MB within 1.3 times the cost at 1 MB, with
// short lines and with no line break at all, and at most 3 resident bytes per
// stored character. The cost of one paint of the box is reported beside it.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "exchange/pages/ReceivedTextView.h"
#include "exchange/received/ReceivedText.h"
#include "platform/qt/DialogBuilder.h"
#include "resources/ResourceIds.h"

namespace {

constexpr std::size_t kBlockUnits = 4096;  // one read of single-byte text
constexpr std::size_t kMiB = std::size_t{1} << 20;

enum Shape { kScannerLines, kNoBreaks };

// Units [offset, offset + count) of an endless text of the given shape.
std::u16string TextAt(Shape shape, std::size_t offset, std::size_t count) {
    std::u16string text(count, u'\0');
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + i;
        if (shape == kNoBreaks) {
            text[i] = char16_t(u'A' + at % 26);
        } else {
            // 30 characters of a code, then CR LF.
            const std::size_t column = at % 32;
            text[i] = column == 30   ? u'\r'
                      : column == 31 ? u'\n'
                                     : char16_t(u'0' + (at / 32 + column) % 10);
        }
    }
    return text;
}

long ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The page's box: its font and size.
struct Box {
    ReceivedText text;
    ReceivedTextView view{text};

    Box() {
        const DialogTemplate& page = *FindDialogTemplate(IDD_RECE);
        view.setFont(DialogFont(page));
        view.setGeometry(MapDialogRect(48, 18, 228, 101, DialogUnits(page)));
        view.show();
    }

    // Grows the text from `from` units to `to`, a megabyte at a time.
    void Fill(Shape shape, std::size_t from, std::size_t to) {
        for (std::size_t at = from; at < to; at += kMiB) {
            text.Append(TextAt(shape, at, std::min(kMiB, to - at)));
            view.Refresh();
        }
        view.ScrollToEnd();
    }
};

void BlockWhenTheViewHolds(benchmark::State& state) {
    const std::size_t held = std::size_t(state.range(0)) * kMiB;
    const auto shape = Shape(state.range(1));

    // Freed pages of an earlier run must not be counted as reused.
    malloc_trim(0);
    const long before = ResidentBytes();
    auto box = std::make_unique<Box>();
    box->Fill(shape, 0, held / 2);
    const long halfway = ResidentBytes();
    box->Fill(shape, held / 2, held);
    const long after = ResidentBytes();

    QCoreApplication::processEvents();

    // One block over and over: 4096 is a multiple of the line length, so
    // short lines run on seamlessly, and a line without breaks just grows.
    const std::u16string block = TextAt(shape, held, kBlockUnits);
    for (auto _ : state) {
        box->text.Append(block);
        box->view.Refresh();
        box->view.ScrollToEnd();
        QCoreApplication::processEvents();
    }

    // Once the stream stops, the view paints on demand again.
    const auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < quiet) {
        QCoreApplication::processEvents();
    }
    constexpr int kPaints = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPaints; ++i) {
        box->view.viewport()->repaint();
    }
    const std::chrono::duration<double, std::micro> painting =
        std::chrono::steady_clock::now() - start;

    state.counters["paint_us"] = painting.count() / kPaints;
    // Overall, with the box and its caches; and what each further character
    // adds, over the second half of the text.
    state.counters["resident_bytes_per_char"] = double(after - before) / double(held);
    state.counters["growth_bytes_per_char"] = double(after - halfway) / double(held - held / 2);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBlockUnits));
}

// 1024 blocks (4 MiB) span a few of the view's repaints while text streams.
BENCHMARK(BlockWhenTheViewHolds)
    ->ArgNames({"MiB", "no_breaks"})
    ->ArgsProduct({{1, 16, 256}, {kScannerLines, kNoBreaks}})
    ->Iterations(1024)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
