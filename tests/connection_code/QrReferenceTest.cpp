// Our symbols and tables against libqrencode's. Given our segments, version,
// level M and mask 1, an encoder that follows the standard must produce the
// same symbol module for module.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LibqrencodeReference.h"
#include "connection_code/QrEncoder.h"
#include "connection_code/QrVersionTable.h"

namespace {

// Text of every class: digits, capitals, alphanumeric punctuation, lower-case
// letters, Kanji pairs from both ranges and their limits, other high bytes.
std::string MixedText(int length) {
    // No piece contains a zero byte, because the text reaches Encode as a C string.
    static const char* const kPieces[] = {"0123456789",
                                          "HELLO WORLD",
                                          "$%*+-./:",
                                          "lower case, ",
                                          "\x93\xFA\x96\x7B\x8C\xEA",
                                          "\x81\x40\x9F\xFC\xE0\x40\xEB\xBF",
                                          "\x81\xFF",
                                          "4711",
                                          "\xA0\xFF\x7F\x01",
                                          "AB"};
    std::string text;
    // The fixed seed makes every call draw the same pieces in the same order, so a shorter text is
    // a prefix of each longer one.
    unsigned state = 12345;
    while (static_cast<int>(text.size()) < length) {
        state = state * 1103515245 + 12345;
        // Uses the upper bits of the state, since the low bits of such a generator repeat after a
        // short period.
        text += kPieces[(state >> 16) % 10];
    }
    // The cut can fall inside a Kanji pair and leave a lone lead byte at the end, which must then
    // be encoded as a byte.
    text.resize(length);
    return text;
}

QRencodeMode LibqrencodeMode(int mode) {
    switch (mode) {
        case QrEncoder::kNumeric:
            return QR_MODE_NUM;
        case QrEncoder::kAlphanumeric:
            return QR_MODE_AN;
        case QrEncoder::kByte:
            return QR_MODE_8;
        default:
            return QR_MODE_KANJI;
    }
}

// Returns void because the ASSERT macros require it; a failed one leaves only this helper, not the
// calling test.
void ExpectSameSymbolAsLibqrencode(const QrEncoder& ours, const std::string& text) {
    QRinput* input = QRinput_new2(ours.version, QR_ECLEVEL_M);
    ASSERT_NE(input, nullptr);
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    for (int s = 0; s < ours.segmentCount; ++s) {
        // The segments follow one another in the text, so data moves on by each length in bytes.
        // QRinput_append returns 0 on success and refuses data that does not suit the mode.
        ASSERT_EQ(QRinput_append(input, LibqrencodeMode(ours.segmentModes[s]),
                                 ours.segmentLengths[s], data),
                  0)
            << "segment " << s << " is not valid in its mode";
        data += ours.segmentLengths[s];
    }
    QRcode* theirs = QRcode_encodeMask(input, 1);
    QRinput_free(input);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->version, ours.version);
    ASSERT_EQ(theirs->width, ours.symbolSize);
    int differences = 0;
    for (int y = 0; y < ours.symbolSize; ++y) {
        for (int x = 0; x < ours.symbolSize; ++x) {
            // Bit 0 of a libqrencode cell is its colour; the other bits describe the kind of cell
            // and are masked off. Its data runs row by row, while our array is indexed by x first.
            // Counting gives one failure per symbol instead of up to 31329.
            differences += (theirs->data[y * theirs->width + x] & 1) != ours.modules[x][y];
        }
    }
    EXPECT_EQ(differences, 0);
    QRcode_free(theirs);
}

TEST(QrReference, SameSymbolsAsLibqrencodeInEveryVersion) {
    auto encoder = std::make_unique<QrEncoder>();
    // Carries on across versions: the search for the next version starts where the last one ended.
    int length = 1;
    for (int version = 1; version <= kQrVersionCount; ++version) {
        SCOPED_TRACE(version);
        // The shortest prefix of the mixed text that needs this version.
        std::string text;
        do {
            text = MixedText(length++);
            ASSERT_EQ(encoder->Encode(text.c_str()), 1);
        } while (encoder->version < version);
        // Fails if one more byte made the encoder skip a version.
        ASSERT_EQ(encoder->version, version);
        ExpectSameSymbolAsLibqrencode(*encoder, text);
    }
}

TEST(QrReference, SameSymbolsForSingleModeTextsAtVersion40) {
    auto encoder = std::make_unique<QrEncoder>();
    // The longest text of each mode that fits; one more character makes Encode fail.
    const std::string texts[] = {std::string(5596, '7'), std::string(3391, 'Z'),
                                 std::string(2331, 'z')};
    for (const std::string& text : texts) {
        ASSERT_EQ(encoder->Encode(text.c_str()), 1);
        ASSERT_EQ(encoder->version, 40);
        ExpectSameSymbolAsLibqrencode(*encoder, text);
    }
}

TEST(QrReference, VersionTableMatchesLibqrencodeAtEveryLevel) {
    for (int version = 1; version <= kQrVersionCount; ++version) {
        const QrVersion& row = QrVersionRow(version);
        // The same index serves our table and QRecLevel, so both must be ordered L, M, Q, H.
        for (int level = 0; level < 4; ++level) {
            SCOPED_TRACE(testing::Message() << "version " << version << " level " << level);
            int spec[5];
            QRspec_getEccSpec(version, static_cast<QRecLevel>(level), spec);
            const QrBlockGroup& first = row.blockGroups[level][0];
            const QrBlockGroup& second = row.blockGroups[level][1];
            EXPECT_EQ(first.blocks, spec[0]);
            EXPECT_EQ(first.dataCodewords, spec[1]);
            EXPECT_EQ(first.codewords - first.dataCodewords, spec[2]);
            EXPECT_EQ(second.blocks, spec[3]);
            // Without a second group, its block size has no meaning and is not compared.
            if (second.blocks > 0) {
                EXPECT_EQ(second.dataCodewords, spec[4]);
                EXPECT_EQ(second.codewords - second.dataCodewords, spec[2]);
            }
            // Version 5 at level Q, for example, has 2 blocks of 15 and 2 of 16 data codewords: 30
            // + 32 = 62.
            EXPECT_EQ(row.dataCodewords[level], spec[0] * spec[1] + spec[3] * spec[4]);
        }
    }
}

}  // namespace
