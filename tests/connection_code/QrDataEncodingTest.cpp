// How texts become segments, bit streams and versions.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connection_code/QrEncoder.h"

namespace {

using Segments = std::vector<std::pair<int, int>>;  // (mode, length in bytes)

// The four aliases carry the encoder's own mode values, so a row of the table compares directly
// with what SegmentsOf reads from segmentModes.
constexpr int N = QrEncoder::kNumeric;
constexpr int A = QrEncoder::kAlphanumeric;
constexpr int B = QrEncoder::kByte;
constexpr int K = QrEncoder::kKanji;
// Negative, so it cannot collide with the version groups 0, 1 and 2 that the other rows use.
constexpr int kEncode = -1;  // the case runs Encode rather than one version group

std::string Repeat(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

std::string Digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>('0' + i % 10);
    }
    return text;
}

// A Kanji character (Shift JIS 0x93FA).
std::string Kanji(int count) {
    // Two bytes a character, and segment lengths count bytes: Kanji(8) is expected as one segment
    // of length 16.
    return Repeat("\x93\xFA", count);
}

Segments SegmentsOf(const QrEncoder& encoder) {
    Segments segments;
    // Only the first segmentCount entries belong to the current text. The encoder is reused from
    // row to row, so nothing beyond them may be compared.
    for (int i = 0; i < encoder.segmentCount; ++i) {
        segments.emplace_back(encoder.segmentModes[i], encoder.segmentLengths[i]);
    }
    return segments;
}

// A row takes one of two paths. With kEncode the text goes through Encode, and version tells
// whether success or failure is expected. With a group only BuildSegments runs: version and
// streamBits are then ignored, and segments is compared even when it is empty.
struct EdgeCase {
    const char* name;
    // Handed to Encode as a C string, so a zero byte inside a row's text would cut it short there.
    std::string text;
    // Groups 0, 1 and 2 stand for versions 1-9, 10-26 and 27-40, whose character count fields
    // differ in width. For "a12345678a", three segments take 81 bits in group 0 and 99 in group 1,
    // against 92 and 100 for a single byte segment. In group 2 it is 101 against 100, so joining
    // wins.
    int group;          // kEncode, or the version group whose segmentation is checked
    int version;        // chosen by Encode; 0 when Encode fails
    Segments segments;  // empty: not checked
    int streamBits;     // bits before the terminator; -1: not checked
};

// The capacity rows come in pairs around a limit. Version 1 at level M holds 16 data codewords,
// 128 bits: 34 digits need 4 mode bits, 10 count bits and 114 data bits, exactly 128, while 35
// digits need 131 and move to version 2. The connection text takes 4 + 9 + 10 × 11 + 6 = 129 bits,
// one too many for version 1.
std::vector<EdgeCase> EdgeCases() {
    // clang-format off
    return {
        {"empty text", "", kEncode, 0, {}, -1},
        {"connection text", "**192.168.1.100*8080*", kEncode, 2, {{A, 21}}, 129},
        // Capacities at level M.
        {"34 digits", Digits(34), kEncode, 1, {{N, 34}}, -1},
        {"35 digits", Digits(35), kEncode, 2, {{N, 35}}, -1},
        {"20 upper-case letters", Repeat("Q", 20), kEncode, 1, {{A, 20}}, -1},
        {"21 upper-case letters", Repeat("Q", 21), kEncode, 2, {{A, 21}}, -1},
        {"14 lower-case letters", Repeat("q", 14), kEncode, 1, {{B, 14}}, -1},
        {"15 lower-case letters", Repeat("q", 15), kEncode, 2, {{B, 15}}, -1},
        {"8 Kanji", Kanji(8), kEncode, 1, {{K, 16}}, -1},
        {"9 Kanji", Kanji(9), kEncode, 2, {{K, 18}}, -1},
        {"2331 lower-case letters", Repeat("q", 2331), kEncode, 40, {{B, 2331}}, -1},
        {"2332 lower-case letters", Repeat("q", 2332), kEncode, 0, {}, -1},
        {"5596 digits", Digits(5596), kEncode, 40, {{N, 5596}}, -1},
        {"5597 digits", Digits(5597), kEncode, 0, {}, -1},
        {"3391 upper-case letters", Repeat("Q", 3391), kEncode, 40, {{A, 3391}}, -1},
        {"3392 upper-case letters", Repeat("Q", 3392), kEncode, 0, {}, -1},
        {"1435 Kanji", Kanji(1435), kEncode, 40, {{K, 2870}}, -1},
        {"1436 Kanji", Kanji(1436), kEncode, 0, {}, -1},
        {"100000 lower-case letters", Repeat("q", 100000), kEncode, 0, {}, -1},
        {"more initial segments than the arrays hold", Repeat("q1", 1479), kEncode, 0, {}, -1},
        {"1200 lower-case letters, found in versions 27-40", Repeat("q", 1200), kEncode, 29, {{B, 1200}}, -1},
        // Segmentation.
        {"byte, numeric, byte kept apart", "ab0123456789ab", 0, 0, {{B, 2}, {N, 10}, {B, 2}}, -1},
        {"digits between letters, versions 1-9", "a12345678a", 0, 0, {{B, 1}, {N, 8}, {B, 1}}, -1},
        {"digits between letters, versions 10-26", "a12345678a", 1, 0, {{B, 1}, {N, 8}, {B, 1}}, -1},
        {"digits between letters, versions 27-40", "a12345678a", 2, 0, {{B, 10}}, -1},
        {"digits around capitals join", "123ABC123", kEncode, 1, {{A, 9}}, -1},
        {"digits between lower-case letters join", "abc123abc", kEncode, 1, {{B, 9}}, -1},
        // The joining rules where they tip: equal costs decide for a byte
        // neighbour in the first pass and against joining otherwise.
        {"numeric joins the byte before at equal cost", "a1AB1234", 0, 0, {{B, 4}, {N, 4}}, -1},
        {"alphanumeric joins the byte after at equal cost", "1234AABa", 0, 0, {{N, 4}, {B, 4}}, -1},
        {"numeric and alphanumeric apart at equal cost", "1231234A", 0, 0, {{N, 7}, {A, 1}}, -1},
        {"numeric and byte apart at equal cost", "123a", 0, 0, {{N, 3}, {B, 1}}, -1},
        {"a following alphanumeric joins too", "A1A", 0, 0, {{A, 3}}, -1},
        {"Kanji joins a byte run through the byte before", "a123\x93\xFA", 0, 0, {{B, 6}}, -1},
        // Kanji pairs and their limits.
        {"9F FC is Kanji", "\x9F\xFC", kEncode, 1, {{K, 2}}, -1},
        {"9F FD is two bytes", "\x9F\xFD", kEncode, 1, {{B, 2}}, -1},
        {"EB BF is Kanji", "\xEB\xBF", kEncode, 1, {{K, 2}}, -1},
        {"EB C0 is two bytes", "\xEB\xC0", kEncode, 1, {{B, 2}}, -1},
        {"E0 3F is two bytes", "\xE0\x3F", kEncode, 1, {{B, 2}}, -1},
        {"lone 81 at the end is a byte", "\x81", kEncode, 1, {{B, 1}}, -1},
    };
    // clang-format on
}

TEST(QrDataEncoding, EdgeCases) {
    // One record serves all rows, so a result must not depend on what an earlier, larger or failed
    // row left in it.
    auto encoder = std::make_unique<QrEncoder>();
    for (const EdgeCase& c : EdgeCases()) {
        SCOPED_TRACE(c.name);
        const auto* text = reinterpret_cast<const unsigned char*>(c.text.c_str());
        const int length = static_cast<int>(c.text.size());
        if (c.group != kEncode) {
            // A failed ASSERT ends the whole test and the later rows do not run; a failed EXPECT
            // lets them go on.
            ASSERT_TRUE(encoder->BuildSegments(text, length, c.group));
            EXPECT_EQ(SegmentsOf(*encoder), c.segments);
            continue;
        }
        ASSERT_EQ(encoder->Encode(c.text.c_str()), c.version == 0 ? 0 : 1);
        if (c.version == 0) {
            continue;
        }
        EXPECT_EQ(encoder->version, c.version);
        EXPECT_EQ(encoder->symbolSize, 4 * c.version + 17);
        if (!c.segments.empty()) {
            EXPECT_EQ(SegmentsOf(*encoder), c.segments);
        }
        if (c.streamBits >= 0) {
            // The expected count excludes the terminator, so it is read after ChooseVersion alone,
            // in a separate record, and not after a full Encode.
            auto fresh = std::make_unique<QrEncoder>();
            ASSERT_TRUE(fresh->ChooseVersion(text, length));
            EXPECT_EQ(fresh->bitCount, c.streamBits);
        }
    }
}

// The standard's worked example: "01234567" at version 1-M, its data
// codewords with terminator and pad, and its ten error correction codewords.
TEST(QrDataEncoding, WorkedExampleCodewords) {
    auto encoder = std::make_unique<QrEncoder>();
    ASSERT_EQ(encoder->Encode("01234567"), 1);
    ASSERT_EQ(encoder->version, 1);
    // The stream is 0001 for the mode, 0000001000 for eight digits, then 012, 345 and 67 in 10, 10
    // and 7 bits: 41 bits. Four terminator zeros and three more zeros complete the sixth byte,
    // 0x80. 0xEC and 0x11 alternate up to 16 data codewords, and the error correction codewords
    // start at 0xA5.
    const std::vector<std::uint8_t> expected = {
        0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC,
        0x11, 0xEC, 0x11, 0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    ASSERT_EQ(encoder->codewordCount, 26);
    EXPECT_EQ(std::vector<std::uint8_t>(encoder->codewords, encoder->codewords + 26), expected);
}

// A record that has encoded a large symbol gives the same small symbol as a
// fresh one, outside cells included.
TEST(QrDataEncoding, ReusedRecordMatchesFreshOne) {
    auto reused = std::make_unique<QrEncoder>();
    // Gives every field a non-zero pattern, so that a field Encode reads before setting it can
    // show up as a difference. This works only while the record is plain data, without owning
    // pointers or virtual functions.
    std::memset(reused.get(), 0xA5, sizeof(QrEncoder));
    // Version 40 uses 177 × 177 cells and the next text only 25 × 25, so stale cells would remain
    // outside the small symbol.
    ASSERT_EQ(reused->Encode(Repeat("q", 2331).c_str()), 1);
    ASSERT_EQ(reused->Encode("**192.168.1.100*8080*"), 1);
    auto fresh = std::make_unique<QrEncoder>();
    ASSERT_EQ(fresh->Encode("**192.168.1.100*8080*"), 1);
    EXPECT_EQ(reused->symbolSize, fresh->symbolSize);
    EXPECT_EQ(std::memcmp(reused->modules, fresh->modules, sizeof fresh->modules), 0);
}

}  // namespace
