// The scan log's own work, without the file: cutting received text into
// lines and turning each into a CSV row, block by block as the window
// receives it. Scanner lines (30 characters and CR LF), CJK lines and lines
// with a comma (quoted rows). bytes_per_second counts UTF-16 input.
#include <benchmark/benchmark.h>

#include <string>

#include "exchange/ScanLogRows.h"

namespace {

constexpr std::size_t kBlockUnits = 4096;

std::u16string Lines(std::u16string_view line) {
    std::u16string text;
    while (text.size() < 16 * kBlockUnits) {
        text += line;
    }
    return text;
}

void RowsPerBlock(benchmark::State& state, std::u16string_view line) {
    const std::u16string text = Lines(line);
    ScanLogRows rows;
    int connection = 0;
    rows.Add(&connection, "192.168.10.27", 50321);
    ScanLogMoment now{1000, {1'765'000'000'000, 8 * 3600}};
    std::size_t at = 0;
    for (auto _ : state) {
        rows.Receive(&connection, std::u16string_view(text).substr(at, kBlockUnits), now);
        benchmark::DoNotOptimize(rows.Rows().data());
        rows.ClearRows();
        at = (at + kBlockUnits) % text.size();
        ++now.steadyMillis;
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * kBlockUnits * 2));
}

void ScannerLines(benchmark::State& state) {
    RowsPerBlock(state, u"4006381333931 LOT A23-0915 Q12\r\n");
}
void ChineseLines(benchmark::State& state) {
    RowsPerBlock(state, u"本店每天早上八点开门，晚上九点关门。订单号CN2024\r\n");
}
void QuotedLines(benchmark::State& state) {
    RowsPerBlock(state, u"4006381333931,LOT A23-0915,Q12\r\n");
}

BENCHMARK(ScannerLines);
BENCHMARK(ChineseLines);
BENCHMARK(QuotedLines);

}  // namespace
