#include <gtest/gtest.h>

#include "DecodeTestSupport.h"
#include "exchange/Encodings.h"

namespace {

// The whole text as one block, decoded as it always was.
Received ReceiveWhole(const Bytes& text, EncodingIndex encoding) {
    RecordingKeyboardInjector injector;
    Received received;
    received.units = Decode(text, encoding, injector, true);
    received.records = injector.records;
    return received;
}

struct MixedText {
    EncodingIndex encoding;
    Bytes bytes;
};

// Each ends in a character that the end of the text itself cuts, which only
// the close decodes.
const MixedText kMixedTexts[] = {
    {ENCODING_ASCII, {0x41, 0x7F, 0x0D, 0x0A, 0xE9, 0x00, 0x42}},
    // 中 é CR, a surrogate pair, A, and half a unit.
    {ENCODING_UTF16_LE,
     {0x2D, 0x4E, 0xE9, 0x00, 0x0D, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00, 0x42}},
    {ENCODING_UTF16_BE,
     {0x4E, 0x2D, 0x00, 0xE9, 0x00, 0x0D, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x41, 0x42}},
    // 中 é CR LF, a four-byte sequence, a stray byte, a lead before ASCII,
    // then a lead alone.
    {ENCODING_UTF8,
     {0xE4, 0xB8, 0xAD, 0xC3, 0xA9, 0x0D, 0x0A, 0xF0, 0x9F, 0x98, 0x80, 0x80, 0xE4, 0x41, 0x42,
      0x43, 0xF0, 0x9F}},
    // 中 A € 5 (0xFF) CR LF, a lead before a byte that is no trail byte,
    // then a lead alone.
    {ENCODING_GBK, {0xD6, 0xD0, 0x41, 0x80, 0x35, 0xFF, 0x0D, 0x0A, 0x81, 0x30, 0xD6}},
    // 日, katakana, A, 纊 (under 0xED), あ, a byte that gives nothing, CR, a
    // user-defined pair, then a lead alone.
    {ENCODING_SHIFT_JIS,
     {0x93, 0xFA, 0xB1, 0x41, 0xED, 0x40, 0x82, 0xA0, 0xEF, 0x0D, 0xF0, 0x40, 0x82}},
    {ENCODING_THAI, {0xA1, 0xDF, 0x41, 0x0D, 0x0A, 0x00, 0xDB}},
    {ENCODING_WESTERN, {0x80, 0xE9, 0x0D, 0x0A, 0x81, 0x00, 0x41}},
};

// However a device's writes, the network or the read size cut the text, the
// view and the keys get what the whole text gives.
TEST(DecodeAcrossBlocks, AnySplitGivesWhatTheWholeTextGives) {
    for (const MixedText& text : kMixedTexts) {
        const Received whole = ReceiveWhole(text.bytes, text.encoding);
        const std::size_t n = text.bytes.size();
        for (std::size_t i = 0; i <= n; ++i) {
            for (std::size_t j = i; j <= n; ++j) {
                const Received split = ReceiveInBlocks(text.bytes, {i, j}, text.encoding);
                EXPECT_EQ(split.units, whole.units)
                    << "encoding " << text.encoding << ", borders " << i << ", " << j;
                EXPECT_EQ(split.records, whole.records)
                    << "encoding " << text.encoding << ", borders " << i << ", " << j;
            }
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t k = 1; k < n; ++k) {
            everyByte.push_back(k);
        }
        const Received byByte = ReceiveInBlocks(text.bytes, everyByte, text.encoding);
        EXPECT_EQ(byByte.units, whole.units) << "encoding " << text.encoding << ", byte by byte";
        EXPECT_EQ(byByte.records, whole.records) << "encoding " << text.encoding;
    }
}

// A device writing byte by byte: each character shows whole once its last
// byte is in, and nothing before.
TEST(DecodeAcrossBlocks, ByteByByteShowsEachCharacterWhenComplete) {
    const Bytes text = {0xE4, 0xB8, 0xAD, 0xC3, 0xA9, 0x0D};  // 中é CR
    const std::u16string expected[] = {u"", u"", u"中", u"", u"é", u"\r"};
    RecordingKeyboardInjector injector;
    CutCharacter cut;
    for (std::size_t k = 0; k < text.size(); ++k) {
        EXPECT_EQ(DecodeReceivedBlock(cut, &text[k], 1, ENCODING_UTF8, false, {injector, 65001}),
                  expected[k])
            << "byte " << k;
    }
    EXPECT_EQ(cut.count, 0);
}

// 5103 bytes of 中 read as 4096 bytes and the rest: the character the read
// size cuts comes out whole at the start of the second block.
TEST(DecodeAcrossBlocks, ReadSizeCutsNoCharacter) {
    Bytes text;
    for (int k = 0; k < 1701; ++k) {
        text.insert(text.end(), {0xE4, 0xB8, 0xAD});
    }
    RecordingKeyboardInjector injector;
    CutCharacter cut;
    std::u16string units = DecodeReceivedBlock(cut, text.data(), kMaxBlockSize, ENCODING_UTF8,
                                               false, {injector, 65001});
    EXPECT_EQ(units.size(), 1365u);
    units += DecodeReceivedBlock(cut, text.data() + kMaxBlockSize, text.size() - kMaxBlockSize,
                                 ENCODING_UTF8, false, {injector, 65001});
    EXPECT_EQ(units, std::u16string(1701, u'中'));
}

// A kept character is decoded in the encoding it came in, as a cut character
// (U+FFFD, or the code page's unit for an unmapped pair), once the encoding
// changes; the new block is decoded afresh.
TEST(DecodeAcrossBlocks, EncodingChangeDecodesTheKeptBytesFirst) {
    struct Case {
        EncodingIndex before;
        Bytes first;
        EncodingIndex after;
        Bytes second;
        std::u16string units;
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {ENCODING_UTF8,
         {0x41, 0xE4, 0xB8},
         ENCODING_ASCII,
         {0xAD, 0x0D},
         u"A\uFFFD\u00AD\r",
         {U('A'), U(0xFFFD), U(0xAD), VK(13)}},
        {ENCODING_GBK, {0xD6}, ENCODING_SHIFT_JIS, {0xD0}, u"?\uFF90", {U('?'), U(0xFF90)}},
        {ENCODING_UTF16_LE,
         {0x41},
         ENCODING_UTF16_BE,
         {0x00, 0x42},
         u"\uFFFDB",
         {U(0xFFFD), U('B')}},
    };
    for (const Case& c : cases) {
        RecordingKeyboardInjector injector;
        CutCharacter cut;
        std::u16string units = DecodeReceivedBlock(cut, c.first.data(), c.first.size(), c.before,
                                                   true, {injector, 65001});
        units += DecodeReceivedBlock(cut, c.second.data(), c.second.size(), c.after, true,
                                     {injector, 65001});
        EXPECT_EQ(units, c.units) << "from " << c.before << " to " << c.after;
        EXPECT_EQ(injector.records, RecordsFor(c.keys)) << "from " << c.before << " to " << c.after;
        EXPECT_EQ(cut.count, 0);
    }
}

// The close decodes what is left as a cut character, once: U+FFFD, never a
// character made up with zero bits.
TEST(DecodeAcrossBlocks, CloseDecodesTheKeptBytesOnce) {
    const Bytes text = {0x41, 0xF0, 0x9F, 0x98};
    RecordingKeyboardInjector injector;
    CutCharacter cut;
    EXPECT_EQ(
        DecodeReceivedBlock(cut, text.data(), text.size(), ENCODING_UTF8, true, {injector, 65001}),
        u"A");
    EXPECT_EQ(cut.count, 3);
    EXPECT_EQ(DecodeCutCharacter(cut, true, {injector, 65001}), u"\uFFFD");
    EXPECT_EQ(injector.records, RecordsFor({U('A'), U(0xFFFD)}));
    EXPECT_EQ(DecodeCutCharacter(cut, true, {injector, 65001}), u"");
    EXPECT_EQ(injector.records.size(), 4u);
}

}  // namespace
