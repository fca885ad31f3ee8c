// Decoding throughput of received blocks, keyboard output off, beside glibc's
// iconv converting the same blocks to UTF-16LE.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/DecodeReceivedBlock.h"
#include "exchange/Encodings.h"

namespace {

// What scanners and their users send: codes, quantities, short sentences.
const char* const kAscii =
    "SN:4006381333931 LOT A23-0915 QTY 12 EXP 2027-03-31\r\n"
    "Order 88213 shipped to dock 4; pallet 7 of 9, weight 412.5 kg.\r\n"
    "https://example.com/p?id=77201&ref=scan\r\n";
// Each character here must exist in code page 1252, or Convert throws while the blocks are built.
const char* const kWestern =
    "Le café de la gare ouvre à sept heures ; les élèves préfèrent le thé.\r\n"
    "Über die Brücke gehen Fußgänger, Radfahrer und Kühe. Größe: 42.\r\n"
    "Año nuevo, señor García: 12,50 € por la canción. Réf. Ç-2291\r\n";
const char* const kThai =
    "ร้านค้าของเราเปิดทุกวันตั้งแต่เวลาแปดโมงเช้าถึงสามทุ่ม "
    "สินค้าทุกชิ้นมีรหัสบาร์โค้ดกำกับ ราคา 120 บาท\r\n";
const char* const kChinese =
    "本店每天早上八点开门，晚上九点关门。所有商品都贴有条形码，"
    "扫描后价格会自动显示在屏幕上。订单号：CN20240315-0087，数量：12件。\r\n";
// The half-width katakana take one byte each in CP932, between characters of two bytes.
const char* const kJapanese =
    "当店は毎日午前八時から午後九時まで営業しています。全ての商品にバーコードが付いており、"
    "スキャンすると価格が画面に表示されます。ｶﾀｶﾅ 注文番号：JP-2024-0315\r\n";
// Mixes characters of one, two and three UTF-8 bytes. It must stay above the samples, which copy
// it during static initialization.
const std::string kMixed = std::string(kAscii) + kChinese + kWestern + kJapanese;

// Enough 4096-byte blocks to leave the first-level cache, few enough for the second.
constexpr std::size_t kBlocks = 16;

// Converts UTF-8 text to the encoding iconv knows as to, and throws if the encoding or one of the
// characters is not available. "é" is two bytes in UTF-8, so out starts with 8 bytes; CP1252 uses
// one of them, outLeft ends at 7 and the result is cut to 1 byte.
std::string Convert(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == iconv_t(-1)) {
        throw std::runtime_error(std::string("iconv cannot write ") + to);
    }
    std::string out(utf8.size() * 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == std::size_t(-1)) {
        throw std::runtime_error(std::string("iconv cannot write the sample text as ") + to);
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

struct Sample {
    EncodingIndex encoding;
    const char* iconvName;
    std::string text;
};

// Blocks filled with whole characters of the sample, repeated, and padded
// with spaces where the next character does not fit, so that iconv, which
// stops at a cut character, converts every block to its end.
std::vector<std::uint8_t> Blocks(const Sample& sample) {
    // Each entry is one character, already in the sample's encoding, so that the filling below can
    // never split one.
    std::vector<std::string> characters;
    for (std::size_t i = 0; i < sample.text.size();) {
        // A UTF-8 continuation byte has the top bits 10. For "é" (C3 A9) the second byte matches,
        // which gives a length of 2; the next lead byte or the end of the text stops the count.
        std::size_t length = 1;
        while (i + length < sample.text.size() && (sample.text[i + length] & 0xC0) == 0x80) {
            ++length;
        }
        characters.push_back(Convert(sample.text.substr(i, length), sample.iconvName));
        i += length;
    }
    const std::string space = Convert(" ", sample.iconvName);
    std::vector<std::uint8_t> data;
    std::size_t next = 0;
    for (std::size_t block = 0; block < kBlocks; ++block) {
        const std::size_t end = (block + 1) * kMaxBlockSize;
        // A character that does not fit is not skipped: next stays on it and it opens the
        // following block. With 4096-byte blocks, a three-byte character at offset 4094 would end
        // at 4097, so two spaces fill the block instead.
        while (data.size() + characters[next].size() <= end) {
            data.insert(data.end(), characters[next].begin(), characters[next].end());
            next = (next + 1) % characters.size();
        }
        // A space is two bytes in UTF-16, but so is every multiple the characters add, so the
        // padding still ends exactly on the block's even size.
        while (data.size() < end) {
            data.insert(data.end(), space.begin(), space.end());
        }
    }
    return data;
}

// Swallows key records, so that decoding can be given an injector without typing anything.
class NoKeyboard : public KeyboardInjector {
public:
    void SendInput(const KeyboardRecord&) override {}
};

void Ours(benchmark::State& state, const Sample& sample) {
    const std::vector<std::uint8_t> data = Blocks(sample);
    NoKeyboard keyboard;
    std::vector<char16_t> units(kMaxBlockSize + 1);
    std::size_t block = 0;
    for (auto _ : state) {
        // Blocks start at multiples of kMaxBlockSize, the same boundaries that Blocks pads to.
        const std::size_t count =
            DecodeReceivedBlock(data.data() + block * kMaxBlockSize, kMaxBlockSize, sample.encoding,
                                false, {keyboard, 65001}, units.data());
        benchmark::DoNotOptimize(count);
        benchmark::DoNotOptimize(units.data());
        block = (block + 1) % kBlocks;
    }
    // Counts encoded input bytes, as Iconv does, so the two rates compare directly.
    state.SetBytesProcessed(std::int64_t(state.iterations() * kMaxBlockSize));
}

void Iconv(benchmark::State& state, const Sample& sample) {
    const std::vector<std::uint8_t> data = Blocks(sample);
    iconv_t cd = iconv_open("UTF-16LE", sample.iconvName);
    std::vector<char> units(kMaxBlockSize * 4);
    std::size_t block = 0;
    for (auto _ : state) {
        // Null buffers put the descriptor back into its initial state, so each block is converted
        // independently of the one before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in =
            reinterpret_cast<char*>(const_cast<std::uint8_t*>(data.data())) + block * kMaxBlockSize;
        std::size_t inLeft = kMaxBlockSize;
        char* out = units.data();
        std::size_t outLeft = units.size();
        iconv(cd, &in, &inLeft, &out, &outLeft);
        // Input left over means less work was done than the byte count claims, so the run is
        // reported as an error. The break leaves the loop but still reaches iconv_close.
        if (inLeft != 0) {
            state.SkipWithError("iconv stopped before the end of a block");
            break;
        }
        benchmark::DoNotOptimize(out);
        block = (block + 1) % kBlocks;
    }
    iconv_close(cd);
    state.SetBytesProcessed(std::int64_t(state.iterations() * kMaxBlockSize));
}

// The text must be representable in the sample's encoding, so kMixed serves only the Unicode ones.
const Sample kAsciiSample{ENCODING_ASCII, "ASCII", kAscii};
const Sample kUtf16LeSample{ENCODING_UTF16_LE, "UTF-16LE", kMixed};
const Sample kUtf16BeSample{ENCODING_UTF16_BE, "UTF-16BE", kMixed};
const Sample kUtf8Sample{ENCODING_UTF8, "UTF-8", kMixed};
const Sample kGbkSample{ENCODING_GBK, "CP936", kChinese};
const Sample kShiftJisSample{ENCODING_SHIFT_JIS, "CP932", kJapanese};
const Sample kThaiSample{ENCODING_THAI, "CP874", kThai};
const Sample kWesternSample{ENCODING_WESTERN, "CP1252", kWestern};

// Registers both decoders on one sample, giving names such as Ours/0_Ascii and Iconv/0_Ascii. The
// last line has no semicolon because the use supplies it.
#define ULVEX_DECODE_BENCHMARKS(name, sample) \
    BENCHMARK_CAPTURE(Ours, name, sample);    \
    BENCHMARK_CAPTURE(Iconv, name, sample)

// The leading digits follow the order of the encoding commands in the Settings menu.
ULVEX_DECODE_BENCHMARKS(0_Ascii, kAsciiSample);
ULVEX_DECODE_BENCHMARKS(1_Utf16Le, kUtf16LeSample);
ULVEX_DECODE_BENCHMARKS(2_Utf16Be, kUtf16BeSample);
ULVEX_DECODE_BENCHMARKS(3_Utf8Mixed, kUtf8Sample);
ULVEX_DECODE_BENCHMARKS(4_Gbk, kGbkSample);
ULVEX_DECODE_BENCHMARKS(5_ShiftJis, kShiftJisSample);
ULVEX_DECODE_BENCHMARKS(6_Thai874, kThaiSample);
ULVEX_DECODE_BENCHMARKS(7_Western1252, kWesternSample);

}  // namespace
