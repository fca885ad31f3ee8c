/*
 * Runs blocks of received bytes through the decoder and compares the UTF-16 units that come out
 * and the keyboard records that a recording injector collects. Two tables drive the fixed cases:
 * the first checks the units with typing off, the second the keys with typing on, and one more
 * test runs the second table both ways. The other tests watch when each key is sent, decode a
 * block of the largest size, and feed random blocks to a guarded buffer.
 */
#include <gtest/gtest.h>

#include <random>

#include "DecodeTestSupport.h"
#include "exchange/Encodings.h"

namespace {

struct TextCase {
    const char* name;
    EncodingIndex encoding;
    Bytes block;
    // Expected text that holds a zero unit must be built with its length, because a u16string made
    // from a bare literal stops at the first zero.
    std::u16string units;
};

// Several rows pin down plain arithmetic. F8 81 80 80 keeps the low three bits of F8, which are 0,
// and 1 << 12 gives U+1000. F4 90 80 80 comes to 0x110000, one past the last code point, so it
// gives U+FFFD. Shift-JIS leads F0 to F9 with 188 trail bytes each make 1880 characters, so F9 FC
// is U+E000 + 0x757 = U+E757. Rows with a bad second byte show that this byte is kept: 81 30 42 in
// GBK gives "?", then "0" and "B".
const TextCase kTextCases[] = {
    {"ascii drops 7F, keeps high bytes", ENCODING_ASCII, {0x41, 0x7F, 0x42, 0xE9}, u"AB\u00E9"},
    {"ascii zero byte", ENCODING_ASCII, {0x00, 0x41}, std::u16string(u"\0A", 2)},
    {"utf16le pairs", ENCODING_UTF16_LE, {0x41, 0x00, 0x42, 0x00}, u"AB"},
    {"utf16le odd count", ENCODING_UTF16_LE, {0x41, 0x00, 0x42}, u"A\uFFFD"},
    {"utf16le odd last byte", ENCODING_UTF16_LE, {0x2D, 0x4E, 0xE9}, u"\u4E2D\uFFFD"},
    {"utf16be odd count", ENCODING_UTF16_BE, {0x00, 0x41, 0x42}, u"A\uFFFD"},
    {"utf16be surrogates pass", ENCODING_UTF16_BE, {0xD8, 0x3D, 0xDE, 0x00}, u"\xD83D\xDE00"},
    {"utf8 three bytes", ENCODING_UTF8, {0xE4, 0xB8, 0xAD}, u"\u4E2D"},
    {"utf8 two bytes", ENCODING_UTF8, {0xC3, 0xA9}, u"\u00E9"},
    {"utf8 ascii after a lead is its own", ENCODING_UTF8, {0xC3, 0x41}, u"\uFFFDA"},
    {"utf8 lead alone then ascii", ENCODING_UTF8, {0xE4, 0x41, 0x42, 0x43}, u"\uFFFDABC"},
    {"utf8 stray continuation", ENCODING_UTF8, {0x80, 0xBF}, u"\u0080\u00BF"},
    {"utf8 cut at block end", ENCODING_UTF8, {0x41, 0xE4, 0xB8}, u"A\uFFFD"},
    {"utf8 overlong zero", ENCODING_UTF8, {0xC0, 0x80}, std::u16string(u"\0", 1)},
    {"utf8 surrogate code point", ENCODING_UTF8, {0xED, 0xA0, 0x80}, u"\xD800"},
    {"utf8 F8 lead low bits", ENCODING_UTF8, {0xF8, 0x81, 0x80, 0x80}, u"\u1000"},
    {"utf8 four bytes give a pair",
     ENCODING_UTF8,
     {0xF0, 0x9F, 0x98, 0x80, 0x41},
     u"\xD83D\xDE00"
     u"A"},
    {"utf8 two of four bytes at block end", ENCODING_UTF8, {0xF0, 0x9F}, u"\uFFFD"},
    {"utf8 lone four-byte lead at end", ENCODING_UTF8, {0x41, 0xF1}, u"A\uFFFD"},
    {"utf8 beyond U+10FFFF", ENCODING_UTF8, {0xF4, 0x90, 0x80, 0x80}, u"\uFFFD"},
    {"utf8 FF lead", ENCODING_UTF8, {0xFF, 0xBF, 0xBF, 0xBF}, u"\uFFFD"},
    {"gbk pair", ENCODING_GBK, {0xD6, 0xD0}, u"\u4E2D"},
    {"gbk single", ENCODING_GBK, {0x41, 0x7E}, u"A~"},
    {"gbk 7F is a byte of its own", ENCODING_GBK, {0x7F, 0x41, 0x42}, u"\u007FAB"},
    {"gbk 80 is the euro sign alone", ENCODING_GBK, {0x80, 0x35, 0x41}, u"\u20AC5A"},
    {"gbk FF is the default character alone", ENCODING_GBK, {0xFF, 0xD6, 0xD0}, u"?\u4E2D"},
    {"gbk 80 and FF at block end", ENCODING_GBK, {0x41, 0xFF, 0x80}, u"A?\u20AC"},
    {"gbk lead before no trail byte", ENCODING_GBK, {0x81, 0x30, 0x42}, u"?0B"},
    {"gbk lead at block end", ENCODING_GBK, {0x41, 0xD6}, u"A?"},
    {"gbk user-defined area", ENCODING_GBK, {0xAA, 0xA1}, u"\uE000"},
    {"shift-jis katakana", ENCODING_SHIFT_JIS, {0xB1, 0xA1, 0xDF}, u"\uFF71\uFF61\uFF9F"},
    {"shift-jis pair", ENCODING_SHIFT_JIS, {0x93, 0xFA, 0x41}, u"\u65E5A"},
    {"shift-jis pair under E0 and FA",
     ENCODING_SHIFT_JIS,
     {0xE0, 0x40, 0xFA, 0x40},
     u"\u6F3E\u2170"},
    {"shift-jis bytes that give nothing",
     ENCODING_SHIFT_JIS,
     {0x7F, 0x80, 0xA0, 0xEB, 0xEC, 0xEF, 0xFD, 0xFE, 0xFF, 0x41},
     u"A"},
    {"shift-jis nothing advances one byte", ENCODING_SHIFT_JIS, {0xEF, 0x82, 0xA0}, u"\u3042"},
    {"shift-jis IBM extension under ED",
     ENCODING_SHIFT_JIS,
     {0xED, 0x40, 0x82, 0xA0},
     u"\u7E8A\u3042"},
    {"shift-jis IBM extension under EE", ENCODING_SHIFT_JIS, {0xEE, 0xFC, 0x41}, u"\uFF02A"},
    {"shift-jis user-defined area", ENCODING_SHIFT_JIS, {0xF0, 0x40, 0xF9, 0xFC}, u"\uE000\uE757"},
    {"shift-jis lead before no trail byte", ENCODING_SHIFT_JIS, {0xED, 0x7F, 0x41}, u"\u30FBA"},
    {"shift-jis unassigned pair", ENCODING_SHIFT_JIS, {0x85, 0x41, 0x42}, u"\u30FBB"},
    {"shift-jis lead at block end", ENCODING_SHIFT_JIS, {0x82}, u"\u30FB"},
    {"cp874", ENCODING_THAI, {0xA1, 0x00, 0xDB, 0x80}, std::u16string(u"\u0E01\0\uF8C1\u20AC", 4)},
    {"cp1252", ENCODING_WESTERN, {0x80, 0x81, 0x9F, 0xE9}, u"\u20AC\u0081\u0178\u00E9"},
    {"index 8 gives nothing", 8, {0x41, 0x42}, u""},
    {"largest index gives nothing", 0xFFFFFFFF, {0x41}, u""},
    {"empty block", ENCODING_UTF8, {}, u""},
};

TEST(DecodeReceivedBlock, DecodesEachEncodingsRules) {
    for (const TextCase& c : kTextCases) {
        RecordingKeyboardInjector injector;
        EXPECT_EQ(Decode(c.block, c.encoding, injector, false), c.units) << c.name;
        // With typing off the injector must stay untouched, whatever the block holds.
        EXPECT_TRUE(injector.records.empty()) << c.name;
    }
}

struct TypingCase {
    const char* name;
    EncodingIndex encoding;
    Bytes block;
    // Decides what a single byte types where the encoding sends it through the ANSI code page: the
    // stray UTF-8 byte 0x80 types U+FFFD under 65001 and U+20AC under 1252 or 936.
    std::uint32_t ansiCodePage;
    std::vector<Key> keys;
};

// What is typed may differ from what is shown. A stray 0x80 in UTF-8 is shown as U+0080 but typed
// through the ANSI code page, and 0x7F in GBK is shown but not typed. CR and LF are virtual keys
// in the ASCII, UTF-8, GBK and Shift-JIS rows, but Unicode keys in the UTF-16 and 1252 rows.
const TypingCase kTypingCases[] = {
    {"ascii CR LF are virtual keys",
     ENCODING_ASCII,
     {0x41, 0x0D, 0x0A},
     65001,
     {U('A'), VK(13), VK(10)}},
    {"ascii 7F typed not, 00 typed", ENCODING_ASCII, {0x7F, 0x00, 0xE9}, 65001, {U(0x00), U(0xE9)}},
    {"utf16 CR is a character",
     ENCODING_UTF16_LE,
     {0x41, 0x00, 0x0D, 0x00},
     65001,
     {U('A'), U(0x0D)}},
    {"utf16be odd count", ENCODING_UTF16_BE, {0x00, 0x0A, 0x42}, 65001, {U(0x0A), U(0xFFFD)}},
    {"utf8 sequence then Enter",
     ENCODING_UTF8,
     {0xE4, 0xB8, 0xAD, 0x0D},
     65001,
     {U(0x4E2D), VK(13)}},
    {"utf8 pair typed as two units",
     ENCODING_UTF8,
     {0xF0, 0x9F, 0x98, 0x80},
     65001,
     {U(0xD83D), U(0xDE00)}},
    {"utf8 stray byte through UTF-8", ENCODING_UTF8, {0x80}, 65001, {U(0xFFFD)}},
    {"utf8 stray byte through 1252", ENCODING_UTF8, {0x80, 0x81}, 1252, {U(0x20AC), U(0x81)}},
    {"utf8 stray byte through 936", ENCODING_UTF8, {0x80, 0xA9}, 936, {U(0x20AC), U('?')}},
    {"utf8 stray byte through 932", ENCODING_UTF8, {0xB1, 0x81}, 932, {U(0xFF71), U(0x30FB)}},
    {"gbk singles through ANSI, pairs as units",
     ENCODING_GBK,
     {0x41, 0xD6, 0xD0, 0x0A},
     936,
     {U('A'), U(0x4E2D), VK(10)}},
    {"shift-jis",
     ENCODING_SHIFT_JIS,
     {0x41, 0xB1, 0x93, 0xFA, 0x80, 0x0D},
     932,
     {U('A'), U(0xFF71), U(0x65E5), VK(13)}},
    {"cp1252 last byte typed too",
     ENCODING_WESTERN,
     {0x41, 0x42, 0x0D},
     65001,
     {U('A'), U('B'), U(0x0D)}},
    {"cp1252 CR LF are characters",
     ENCODING_WESTERN,
     {0x0D, 0x0A, 0x80, 0x41},
     65001,
     {U(0x0D), U(0x0A), U(0x20AC), U('A')}},
    {"cp874 one byte is typed", ENCODING_THAI, {0xA1}, 65001, {U(0x0E01)}},
    {"cp874", ENCODING_THAI, {0xA1, 0xDF, 0x41}, 65001, {U(0x0E01), U(0x0E3F), U('A')}},
    {"gbk 80 and FF typed as shown",
     ENCODING_GBK,
     {0x80, 0xFF, 0x41},
     65001,
     {U(0x20AC), U('?'), U('A')}},
    {"gbk 7F shown, typed not", ENCODING_GBK, {0x7F, 0x41}, 936, {U('A')}},
    {"gbk lead alone typed as shown", ENCODING_GBK, {0xD6, 0x0D}, 936, {U('?'), VK(13)}},
    {"utf8 cut character typed as shown, then Enter",
     ENCODING_UTF8,
     {0xE4, 0xB8, 0x0D},
     65001,
     {U(0xFFFD), VK(13)}},
    {"shift-jis lead alone typed as shown",
     ENCODING_SHIFT_JIS,
     {0x82, 0x0A},
     932,
     {U(0x30FB), VK(10)}},
    {"utf16 odd byte typed as shown", ENCODING_UTF16_LE, {0x41}, 65001, {U(0xFFFD)}},
    {"index 8 types nothing", 8, {0x41}, 65001, {}},
};

TEST(DecodeReceivedBlock, TypesEachCharacterAsItsEncodingSays) {
    for (const TypingCase& c : kTypingCases) {
        RecordingKeyboardInjector injector;
        Decode(c.block, c.encoding, injector, true, c.ansiCodePage);
        // Whole record lists are compared, so a missing key-up or a changed order fails as well as
        // a wrong character.
        EXPECT_EQ(injector.records, RecordsFor(c.keys)) << c.name;
    }
}

TEST(DecodeReceivedBlock, KeyboardSwitchChangesNothingButTheKeys) {
    for (const TypingCase& c : kTypingCases) {
        RecordingKeyboardInjector on;
        RecordingKeyboardInjector off;
        // Both calls get the same code page, so only the switch can make their units differ.
        EXPECT_EQ(Decode(c.block, c.encoding, on, true, c.ansiCodePage),
                  Decode(c.block, c.encoding, off, false, c.ansiCodePage))
            << c.name;
        EXPECT_TRUE(off.records.empty()) << c.name;
    }
}

// Each character must be typed before the next one is decoded: at every
// key-down, count the units already written.
TEST(DecodeReceivedBlock, TypesEachCharacterBeforeDecodingTheNext) {
    struct Case {
        EncodingIndex encoding;
        Bytes block;
        // The count of units written at each key-down. A surrogate pair is written whole before
        // its first key, so 41, F0 9F 98 80, E4 B8 AD gives 1, then 3 twice, then 4.
        std::vector<std::size_t> unitsAtEachKeyDown;
    };
    const Case cases[] = {
        {ENCODING_ASCII, {0x41, 0x0D, 0x42}, {1, 2, 3}},
        {ENCODING_UTF8, {0x41, 0xF0, 0x9F, 0x98, 0x80, 0xE4, 0xB8, 0xAD}, {1, 3, 3, 4}},
        {ENCODING_GBK, {0xD6, 0xD0, 0x41}, {1, 2}},
        {ENCODING_WESTERN, {0x41, 0x42, 0x43}, {1, 2, 3}},
    };
    // Marks units not written yet; it works because no case here decodes to U+FFFF.
    constexpr char16_t kUnwritten = 0xFFFF;
    for (const Case& c : cases) {
        std::u16string units(c.block.size(), kUnwritten);
        std::vector<std::size_t> seen;
        RecordingKeyboardInjector injector;
        // Runs while DecodeReceivedBlock is still at work, so it sees the buffer as it stands at
        // that key.
        injector.onRecord = [&](const KeyboardRecord& record) {
            if (!(record.dwFlags & KEYEVENTF_KEYUP)) {
                // No marker is left once every unit is written: the three ASCII bytes fill all
                // three units before the last key, and the count is then the size.
                seen.push_back(units.find(kUnwritten) == std::u16string::npos
                                   ? units.size()
                                   : units.find(kUnwritten));
            }
        };
        // The form that writes to the caller's buffer is needed here, since the string form shows
        // its units only after it returns.
        DecodeReceivedBlock(c.block.data(), c.block.size(), c.encoding, true, {injector, 65001},
                            units.data());
        EXPECT_EQ(seen, c.unitsAtEachKeyDown) << "encoding " << c.encoding;
    }
}

TEST(DecodeReceivedBlock, FullBlockOfSingleBytesIsDecodedWhole) {
    const Bytes block(kMaxBlockSize, 'x');
    RecordingKeyboardInjector injector;
    // The UTF-16 encodings are left out because two bytes of 'x' would join into one unit, U+7878.
    for (const EncodingIndex encoding : {ENCODING_ASCII, ENCODING_UTF8, ENCODING_GBK,
                                         ENCODING_SHIFT_JIS, ENCODING_THAI, ENCODING_WESTERN}) {
        EXPECT_EQ(Decode(block, encoding, injector, false), std::u16string(kMaxBlockSize, u'x'));
    }
}

// Random blocks in every encoding: never more units than bytes, nothing
// written past them, and the string form agrees with the buffer form.
TEST(DecodeReceivedBlock, NeverWritesMoreUnitsThanBytes) {
    // The fixed seed gives the same blocks on every run, so a failure can be repeated.
    std::mt19937 random(4);
    constexpr char16_t kGuard = 0xFFFF;
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 23, so empty blocks are tried too.
        Bytes block(random() % 24);
        // A quarter of the bytes are drawn from 0x00 to 0x7F; the others are 0x7F plus 0 to 0x80,
        // which ends exactly at 0xFF.
        for (std::uint8_t& b : block) {
            // Mostly high bytes, where the multi-byte steps are.
            b = std::uint8_t(random() % 4 == 0 ? random() % 0x80 : 0x7F + random() % 0x81);
        }
        // Index 8 is included on purpose: it is the one that must give nothing.
        const EncodingIndex encoding = random() % 9;
        const bool typing = random() % 2;
        // The four units beyond one per byte are the guard.
        std::u16string buffer(block.size() + 4, kGuard);
        RecordingKeyboardInjector injector;
        const std::size_t count = DecodeReceivedBlock(block.data(), block.size(), encoding, typing,
                                                      {injector, 936}, buffer.data());
        // An ASSERT, since the comparisons below mean little once the count is too large.
        ASSERT_LE(count, block.size());
        EXPECT_EQ(buffer.substr(block.size()), std::u16string(4, kGuard));
        // This second run has typing off and the default code page, so equality also shows that
        // neither setting changes the units.
        EXPECT_EQ(Decode(block, encoding, injector, false), buffer.substr(0, count));
    }
}

}  // namespace
