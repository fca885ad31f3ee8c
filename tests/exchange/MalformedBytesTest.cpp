// Malformed bytes, as a device set to another encoding, or one that drops a
// byte, sends them: a multi-byte character never takes a byte that cannot go
// on it, and one that is never finished is never made up with zero bits.
// Every case is decoded as one block and cut at every point, and each step
// of the decoder is checked to read its own bytes only.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "DecodeStepsCheck.h"
#include "DecodeTestSupport.h"
#include "exchange/Encodings.h"

namespace {

struct Case {
    const char* name;
    EncodingIndex encoding;
    Bytes bytes;
    std::u16string units;
    // The keys typed (ANSI code page UTF-8) when they are not each unit as a
    // Unicode key, CR and LF as virtual keys and U+007F not typed.
    std::optional<std::vector<Key>> keys = std::nullopt;
};

const Case kCases[] = {
    // The cases.
    {"utf8 cut character before CR",
     ENCODING_UTF8,
     {0x55, 0x37, 0x2D, 0xE4, 0xB8, 0x0D, 0x4E, 0x45, 0x58, 0x54, 0x0D},
     u"U7-\uFFFD\rNEXT\r"},
    {"utf8 E4 B8 at the end", ENCODING_UTF8, {0xE4, 0xB8}, u"\uFFFD"},
    {"utf8 E4 at the end", ENCODING_UTF8, {0xE4}, u"\uFFFD"},
    {"utf8 F0 9F 98 at the end", ENCODING_UTF8, {0xF0, 0x9F, 0x98}, u"\uFFFD"},
    {"utf8 C3 at the end", ENCODING_UTF8, {0xC3}, u"\uFFFD"},
    {"gbk lead before CR",
     ENCODING_GBK,
     {0x47, 0x33, 0x2D, 0xD6, 0x0D, 0x4E, 0x45, 0x58, 0x54, 0x0D},
     u"G3-?\rNEXT\r"},
    {"gbk 7F is a byte of its own",
     ENCODING_GBK,
     {0x41, 0x7F, 0xD6, 0xD0, 0x7F, 0x0D},
     u"A\u007F\u4E2D\u007F\r"},

    // UTF-8: a lead byte takes continuation bytes only.
    {"utf8 lead before ASCII", ENCODING_UTF8, {0xC3, 0x41}, u"\uFFFDA"},
    {"utf8 lead before LF", ENCODING_UTF8, {0xC3, 0x0A, 0x42}, u"\uFFFD\nB"},
    {"utf8 lead before a lead", ENCODING_UTF8, {0xE4, 0xC3, 0xA9}, u"\uFFFD\u00E9"},
    {"utf8 two of three before a whole one",
     ENCODING_UTF8,
     {0xE4, 0xB8, 0xE4, 0xB8, 0xAD},
     u"\uFFFD\u4E2D"},
    {"utf8 three of four before CR", ENCODING_UTF8, {0xF0, 0x9F, 0x98, 0x0D}, u"\uFFFD\r"},
    {"utf8 lead before ASCII then more", ENCODING_UTF8, {0xE4, 0x41, 0x42, 0x43}, u"\uFFFDABC"},
    {"utf8 lead before a zero byte", ENCODING_UTF8, {0xC3, 0x00}, std::u16string(u"\uFFFD\0", 2)},
    {"utf8 FF lead before ASCII", ENCODING_UTF8, {0xFF, 0x41}, u"\uFFFDA"},
    {"utf8 F8 lead before a lead", ENCODING_UTF8, {0xF8, 0x81, 0xC3, 0xA9}, u"\uFFFD\u00E9"},
    {"utf8 ASCII then a cut four-byte character", ENCODING_UTF8, {0x41, 0xF0, 0x9F}, u"A\uFFFD"},
    // Well-formed sequences as the Part gives them.
    {"utf8 four bytes", ENCODING_UTF8, {0xF0, 0x9F, 0x98, 0x80, 0x0A}, u"\U0001F600\n"},
    {"utf8 overlong zero", ENCODING_UTF8, {0xC0, 0x80, 0x41}, std::u16string(u"\0A", 2)},
    {"utf8 surrogate value", ENCODING_UTF8, {0xED, 0xA0, 0x80}, u"\xD800"},
    {"utf8 F8 lead whole", ENCODING_UTF8, {0xF8, 0x81, 0x80, 0x80}, u"\u1000"},
    {"utf8 FF lead whole", ENCODING_UTF8, {0xFF, 0xBF, 0xBF, 0xBF}, u"\uFFFD"},
    {"utf8 E4 80 80 is whole", ENCODING_UTF8, {0xE4, 0x80, 0x80}, u"\u4000"},
    // A stray continuation byte stays U+0080 to U+00BF, typed through the
    // ANSI code page.
    {"utf8 stray continuation after a whole one",
     ENCODING_UTF8,
     {0xC3, 0xA9, 0xA9},
     u"\u00E9\u00A9",
     std::vector<Key>{U(0xE9), U(0xFFFD)}},

    // GBK: a lead byte takes a trail byte of 936 only.
    {"gbk lead before 7F", ENCODING_GBK, {0xD6, 0x7F, 0x41}, u"?\u007FA"},
    {"gbk lead before a digit", ENCODING_GBK, {0xD6, 0x30}, u"?0"},
    {"gbk lead before FF", ENCODING_GBK, {0xD6, 0xFF}, u"??"},
    {"gbk lead before LF then a pair", ENCODING_GBK, {0xD6, 0x0A, 0xB0, 0xA1}, u"?\n\u554A"},
    {"gbk 81 30 42", ENCODING_GBK, {0x81, 0x30, 0x42}, u"?0B"},
    {"gbk 80 is a trail byte", ENCODING_GBK, {0xD6, 0x80}, u"\u8B24"},
    {"gbk a lead byte is a trail byte", ENCODING_GBK, {0xD6, 0xD6, 0xD0}, u"\u79CD?"},
    {"gbk 81 40", ENCODING_GBK, {0x81, 0x40}, u"\u4E02"},
    {"gbk lead at the end", ENCODING_GBK, {0x41, 0xD6}, u"A?"},
    {"gbk 7F at the end", ENCODING_GBK, {0x7F}, u"\u007F"},

    // Shift-JIS: a lead byte takes a trail byte of 932 only.
    {"shift-jis lead before CR",
     ENCODING_SHIFT_JIS,
     {0x53, 0x33, 0x2D, 0x82, 0x0D, 0x4E, 0x45, 0x58, 0x54, 0x0D},
     u"S3-\u30FB\rNEXT\r"},
    {"shift-jis lead before 7F", ENCODING_SHIFT_JIS, {0x82, 0x7F, 0x41}, u"\u30FBA"},
    {"shift-jis lead before FD", ENCODING_SHIFT_JIS, {0x82, 0xFD, 0x41}, u"\u30FBA"},
    {"shift-jis lead before a digit", ENCODING_SHIFT_JIS, {0x82, 0x30}, u"\u30FB0"},
    {"shift-jis katakana byte is a trail byte", ENCODING_SHIFT_JIS, {0x82, 0xB1}, u"\u3053"},
    {"shift-jis a lead byte is a trail byte", ENCODING_SHIFT_JIS, {0x82, 0x82, 0xA0}, u"\uFF42"},
    {"shift-jis lead at the end", ENCODING_SHIFT_JIS, {0x41, 0x82}, u"A\u30FB"},
    {"shift-jis lead before a pair",
     ENCODING_SHIFT_JIS,
     {0x93, 0x0A, 0x93, 0xFA},
     u"\u30FB\n\u65E5"},

    // UTF-16: the odd byte at the end is half a unit.
    {"utf16le odd byte", ENCODING_UTF16_LE, {0x41, 0x00, 0x42}, u"A\uFFFD"},
    {"utf16be odd byte", ENCODING_UTF16_BE, {0x00, 0x41, 0x42}, u"A\uFFFD"},
    {"utf16le CR", ENCODING_UTF16_LE, {0x0D, 0x00}, u"\r", std::vector<Key>{U(0x0D)}},

    // Single-byte encodings have nothing malformed.
    {"ascii", ENCODING_ASCII, {0x41, 0x7F, 0xE4, 0x0D}, u"A\u00E4\r"},
    {"cp1252",
     ENCODING_WESTERN,
     {0x80, 0x0D, 0x41},
     u"\u20AC\rA",
     std::vector<Key>{U(0x20AC), U(0x0D), U('A')}},
};

std::vector<Key> KeysFor(const Case& c) {
    if (c.keys) {
        return *c.keys;
    }
    std::vector<Key> keys;
    for (const char16_t unit : c.units) {
        if (unit == u'\r' || unit == u'\n') {
            keys.push_back(VK(unit));
        } else if (unit != 0x7F) {
            keys.push_back(U(unit));
        }
    }
    return keys;
}

TEST(MalformedBytes, EachCaseAsOneBlock) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        RecordingKeyboardInjector typed;
        EXPECT_EQ(Decode(c.bytes, c.encoding, typed, true), c.units);
        EXPECT_EQ(typed.records, RecordsFor(KeysFor(c)));
        RecordingKeyboardInjector untyped;
        EXPECT_EQ(Decode(c.bytes, c.encoding, untyped, false), c.units);
        EXPECT_TRUE(untyped.records.empty());
    }
}

TEST(MalformedBytes, EachCaseCutAtEveryPoint) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<KeyboardRecord> records = RecordsFor(KeysFor(c));
        const std::size_t n = c.bytes.size();
        for (std::size_t i = 0; i <= n; ++i) {
            for (std::size_t j = i; j <= n; ++j) {
                const Received split = ReceiveInBlocks(c.bytes, {i, j}, c.encoding);
                EXPECT_EQ(split.units, c.units) << "borders " << i << ", " << j;
                EXPECT_EQ(split.records, records) << "borders " << i << ", " << j;
            }
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t k = 1; k < n; ++k) {
            everyByte.push_back(k);
        }
        const Received byByte = ReceiveInBlocks(c.bytes, everyByte, c.encoding);
        EXPECT_EQ(byByte.units, c.units) << "byte by byte";
        EXPECT_EQ(byByte.records, records) << "byte by byte";
    }
}

// Whatever a block holds, every byte is read by one step of the decoder, and
// the steps are the decoder's own.
void ExpectSoundSteps(const Bytes& block, EncodingIndex encoding, const std::string& name) {
    RecordingKeyboardInjector traced;
    std::u16string units(block.size(), u'\0');
    std::vector<DecodeStepEnd> steps;
    units.resize(DecodeReceivedBlockSteps(block.data(), block.size(), encoding, {traced, 65001},
                                          units.data(), steps));
    EXPECT_EQ(
        CheckDecodeSteps(block.data(), block.size(), encoding, units.data(), units.size(), steps),
        "")
        << name;
    // Noting the steps changes nothing of what is shown and typed.
    RecordingKeyboardInjector typed;
    RecordingKeyboardInjector untyped;
    EXPECT_EQ(Decode(block, encoding, typed, true), units) << name;
    EXPECT_EQ(Decode(block, encoding, untyped, false), units) << name;
    EXPECT_EQ(typed.records, traced.records) << name;
}

TEST(MalformedBytes, EveryByteIsReadOnce) {
    for (const Case& c : kCases) {
        ExpectSoundSteps(c.bytes, c.encoding, c.name);
    }
    // Every pair and triple of bytes drawn from the bytes where the rules
    // change, in every encoding.
    const std::uint8_t edges[] = {0x00, 0x0A, 0x0D, 0x30, 0x3F, 0x40, 0x41, 0x7E, 0x7F, 0x80,
                                  0x81, 0x9F, 0xA0, 0xA1, 0xBF, 0xC0, 0xC3, 0xDF, 0xE0, 0xE4,
                                  0xEB, 0xED, 0xEF, 0xF0, 0xF4, 0xF8, 0xFC, 0xFD, 0xFE, 0xFF};
    for (EncodingIndex encoding = 0; encoding <= 8; ++encoding) {
        for (const std::uint8_t a : edges) {
            for (const std::uint8_t b : edges) {
                ExpectSoundSteps({a, b}, encoding, "two bytes");
                for (const std::uint8_t c : edges) {
                    ExpectSoundSteps({a, b, c}, encoding, "three bytes");
                }
            }
        }
    }
}

// Random blocks, mostly malformed: sound steps, and any cut gives what the
// whole block gives.
TEST(MalformedBytes, RandomBlocks) {
    std::mt19937 random(22);
    const std::uint8_t common[] = {0x0D, 0x0A, 0x41, 0x7F, 0x80, 0xBF, 0xC3, 0xE4, 0xF0, 0xD6};
    for (int round = 0; round < 5000; ++round) {
        Bytes block(1 + random() % 40);
        for (std::uint8_t& b : block) {
            b = random() % 2 ? common[random() % std::size(common)] : std::uint8_t(random());
        }
        const EncodingIndex encoding = random() % 8;
        ExpectSoundSteps(block, encoding, "round " + std::to_string(round));
        RecordingKeyboardInjector injector;
        const Received whole{Decode(block, encoding, injector, true), injector.records};
        std::vector<std::size_t> borders;
        for (std::size_t k = 1; k < block.size(); ++k) {
            if (random() % 3 == 0) {
                borders.push_back(k);
            }
        }
        const Received split = ReceiveInBlocks(block, borders, encoding);
        EXPECT_EQ(split.units, whole.units) << "round " << round;
        EXPECT_EQ(split.records, whole.records) << "round " << round;
    }
}

}  // namespace
