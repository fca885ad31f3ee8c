// Encode beside libqrencode at the same level with a fixed mask, on the
// connection text (version 2) and on a 2331-byte text (version 40).

#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <memory>
#include <string>

#include "connection_code/QrEncoder.h"

extern "C" {
// Exported by libqrencode but missing from its header: encodes with the given
// mask pattern instead of evaluating all eight.
QRcode* QRcode_encodeMask(QRinput* input, int mask);
// Exported likewise: the library's own segmentation of a string.
int Split_splitStringToQRinput(const char* string, QRinput* input, QRencodeMode hint,
                               int casesensitive);
}

namespace {

const std::string kConnectionText = "**192.168.1.100*8080*";
const std::string kLongText(2331, 'q');

void EncodeOurs(benchmark::State& state, const std::string& text) {
    auto encoder = std::make_unique<QrEncoder>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(encoder->Encode(text.c_str()));
        benchmark::ClobberMemory();
    }
    state.counters["version"] = encoder->version;
}

// What QRcode_encodeString does at level M, with mask 1 fixed as ours is.
void EncodeLibqrencode(benchmark::State& state, const std::string& text) {
    int version = 0;
    for (auto _ : state) {
        QRinput* input = QRinput_new2(0, QR_ECLEVEL_M);
        Split_splitStringToQRinput(text.c_str(), input, QR_MODE_8, 1);
        QRcode* code = QRcode_encodeMask(input, 1);
        benchmark::DoNotOptimize(code);
        version = code ? code->version : 0;
        QRcode_free(code);
        QRinput_free(input);
    }
    state.counters["version"] = version;
}

BENCHMARK_CAPTURE(EncodeOurs, ConnectionText, kConnectionText);
BENCHMARK_CAPTURE(EncodeLibqrencode, ConnectionText, kConnectionText);
BENCHMARK_CAPTURE(EncodeOurs, Version40, kLongText);
BENCHMARK_CAPTURE(EncodeLibqrencode, Version40, kLongText);

}  // namespace
