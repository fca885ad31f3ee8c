// The layout of finished symbols: function patterns, format and version
// information, alignment patterns and remainder cells.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "connection_code/QrEncoder.h"
#include "connection_code/QrVersionTable.h"

namespace {

// The five data bits are 00 for level M and 001 for mask 1. With their ten check bits they form
// 000010100110111, and XOR with the standard's fixed pattern 101010000010010 gives this value.
constexpr int kFormatBits = 0b101000100100101;  // level M, mask 1

// The longest text of lower-case letters (one byte segment) that fits the
// version at level M, so that the encoder chooses exactly that version.
std::string TextForVersion(int version) {
    // The count field of a byte segment has 8 bits up to version 9 and 16 above. Index 1 below is
    // level M. Version 1 gives (8 × 16 - 4 - 8) / 8 = 14 letters, the remainder being dropped.
    const int countWidth = version <= 9 ? 8 : 16;
    const int bytes = (8 * QrVersionRow(version).dataCodewords[1] - 4 - countWidth) / 8;
    return std::string(bytes, 'q');
}

// Remainder bits per version, from the standard's table of symbol capacities.
int RemainderBits(int version) {
    if (version >= 2 && version <= 6) {
        return 7;
    }
    if ((version >= 14 && version <= 20) || (version >= 28 && version <= 34)) {
        return 3;
    }
    if (version >= 21 && version <= 27) {
        return 4;
    }
    return 0;
}

// Collects the copy beside the top-left finder, bit 0 first: down column 8, round the corner at
// (8, 8), then left along row 8. The jumps from 5 to 7 step over row 6 and column 6, which belong
// to the timing patterns.
int TopLeftFormatBits(const QrEncoder& e) {
    int bits = 0;
    const auto put = [&](int i, int x, int y) { bits |= e.modules[x][y] << i; };
    for (int i = 0; i <= 5; ++i) {
        put(i, 8, i);
    }
    put(6, 8, 7);
    put(7, 8, 8);
    put(8, 7, 8);
    for (int i = 9; i < 15; ++i) {
        put(i, 14 - i, 8);
    }
    return bits;
}

// The second copy is in two parts. Bits 0 to 7 run left from the right edge in row 8; bits 8 to 14
// run down column 8 from y = size - 7, just below the dark module, to the bottom edge.
int SplitFormatBits(const QrEncoder& e) {
    int bits = 0;
    for (int i = 0; i < 8; ++i) {
        bits |= e.modules[e.symbolSize - 1 - i][8] << i;
    }
    for (int i = 8; i < 15; ++i) {
        bits |= e.modules[8][e.symbolSize - 15 + i] << i;
    }
    return bits;
}

// Whether a finder pattern with its light separator ring lies at the corner.
bool HasFinder(const QrEncoder& e, int left, int top) {
    // The range reaches one cell beyond the 7 × 7 pattern to take in the separator. Where that
    // falls off the symbol the cell is skipped, so one function serves all three corners.
    for (int dy = -1; dy <= 7; ++dy) {
        for (int dx = -1; dx <= 7; ++dx) {
            const int x = left + dx;
            const int y = top + dy;
            if (x < 0 || y < 0 || x >= e.symbolSize || y >= e.symbolSize) {
                continue;
            }
            // Distance from the centre in square rings: 0 and 1 are the dark 3 × 3 core, 2 is
            // light, 3 is the dark border.
            const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
            const int expected = (ring == 3 || ring <= 1) ? 1 : 0;  // ring 4 is the separator
            if (e.modules[x][y] != expected) {
                return false;
            }
        }
    }
    return true;
}

// Checks 5 × 5 cells, dark except for ring 1. There is no bounds check, so the centre must lie at
// least two cells from every edge.
bool HasAlignment(const QrEncoder& e, int centreX, int centreY) {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int ring = std::max(std::abs(dx), std::abs(dy));
            if (e.modules[centreX + dx][centreY + dy] != (ring == 1 ? 0 : 1)) {
                return false;
            }
        }
    }
    return true;
}

TEST(QrSymbolStructure, FunctionPatternsInEveryVersion) {
    auto e = std::make_unique<QrEncoder>();
    for (int version = 1; version <= kQrVersionCount; ++version) {
        SCOPED_TRACE(version);
        ASSERT_EQ(e->Encode(TextForVersion(version).c_str()), 1);
        ASSERT_EQ(e->version, version);
        const int size = e->symbolSize;
        ASSERT_EQ(size, 4 * version + 17);
        EXPECT_EQ(TopLeftFormatBits(*e), kFormatBits);
        EXPECT_EQ(SplitFormatBits(*e), kFormatBits);
        EXPECT_EQ(e->modules[8][size - 8], 1) << "dark module";
        EXPECT_TRUE(HasFinder(*e, 0, 0));
        EXPECT_TRUE(HasFinder(*e, size - 7, 0));
        EXPECT_TRUE(HasFinder(*e, 0, size - 7));
        // The timing patterns run between the separators and are dark at even coordinates: (8 + 1)
        // % 2 = 1.
        for (int i = 8; i <= size - 9; ++i) {
            ASSERT_EQ(e->modules[i][6], (i + 1) % 2) << "timing at x " << i;
            ASSERT_EQ(e->modules[6][i], (i + 1) % 2) << "timing at y " << i;
        }
        for (int x = 0; x < QrEncoder::kMaxSymbolSize; ++x) {
            for (int y = 0; y < QrEncoder::kMaxSymbolSize; ++y) {
                const bool inside = x < size && y < size;
                // Inside the symbol a value above 1 would mean that a working flag such as
                // kFunctionCell was left in the finished cell.
                ASSERT_TRUE(inside ? e->modules[x][y] <= 1 : e->modules[x][y] == 0)
                    << "cell " << x << ", " << y;
            }
        }
    }
}

TEST(QrSymbolStructure, Version2HasOneAlignmentPatternAt18_18) {
    auto e = std::make_unique<QrEncoder>();
    ASSERT_EQ(e->Encode("**192.168.1.100*8080*"), 1);
    ASSERT_EQ(e->version, 2);
    EXPECT_TRUE(HasAlignment(*e, 18, 18));
}

TEST(QrSymbolStructure, Version7AlignmentPatternsAndVersionInformation) {
    auto e = std::make_unique<QrEncoder>();
    ASSERT_EQ(e->Encode(TextForVersion(7).c_str()), 1);
    ASSERT_EQ(e->symbolSize, 45);
    // Version 7 has the centre coordinates 6, 22 and 38. Of their nine pairs, (6, 6), (38, 6) and
    // (6, 38) fall on the finders, which leaves these six.
    const int centres[6][2] = {{22, 6}, {6, 22}, {22, 22}, {22, 38}, {38, 22}, {38, 38}};
    for (const auto& c : centres) {
        EXPECT_TRUE(HasAlignment(*e, c[0], c[1])) << c[0] << ", " << c[1];
    }
    int topRight = 0;
    int bottomLeft = 0;
    // Each copy is a block of 3 × 6 cells beginning 11 cells before the far edge, and one is the
    // transpose of the other. Bit 4, for example, is at (35, 1) and at (1, 35). The top six bits,
    // 000111, are the version number 7.
    for (int i = 0; i < 18; ++i) {
        topRight |= e->modules[45 - 11 + i % 3][i / 3] << i;
        bottomLeft |= e->modules[i / 3][45 - 11 + i % 3] << i;
    }
    EXPECT_EQ(topRight, 0b000111110010010100);
    EXPECT_EQ(bottomLeft, 0b000111110010010100);
}

// With every codeword bit 1, the cells left without a data bit after
// placement are the remainder cells. Their number must be the standard's,
// and the function patterns must leave exactly room for the codewords and
// them. After masking they are dark in even rows and light in odd ones.
TEST(QrSymbolStructure, CodewordsAndRemainderFillTheDataArea) {
    auto e = std::make_unique<QrEncoder>();
    for (int version = 1; version <= kQrVersionCount; ++version) {
        SCOPED_TRACE(version);
        // The steps run one by one instead of through Encode, so the fields they work from are set
        // by hand.
        e->level = QrEncoder::kLevelM;
        e->mask = 1;
        e->version = version;
        e->symbolSize = 4 * version + 17;
        e->codewordCount = QrVersionRow(version).totalCodewords;
        std::memset(e->codewords, 0xFF, e->codewordCount);
        std::memset(e->modules, 0, sizeof e->modules);
        const int size = e->symbolSize;
        // All patterns and reserved areas come before PlaceCodewords, which fills the cells they
        // leave. The mask comes last.
        e->PlaceFinderPattern(0, 0);
        e->PlaceFinderPattern(size - 7, 0);
        e->PlaceFinderPattern(0, size - 7);
        e->PlaceSeparators();
        e->ReserveFormatArea();
        e->PlaceVersionInformation();
        e->PlaceAlignmentPatterns();
        e->PlaceTimingPatterns();
        e->PlaceCodewords();
        e->ApplyMask();

        int dataCells = 0;
        int remainderCells = 0;
        for (int x = 0; x < size; ++x) {
            for (int y = 0; y < size; ++y) {
                // These cells still hold working flags, not the plain 0 or 1 found after Encode.
                const std::uint8_t cell = e->modules[x][y];
                if (cell & QrEncoder::kFunctionCell) {
                    continue;
                }
                ++dataCells;
                if (!(cell & QrEncoder::kDataBit)) {
                    ++remainderCells;
                    // A remainder cell starts light, and mask 1 inverts the even rows.
                    EXPECT_EQ((cell & QrEncoder::kDataDark) != 0, y % 2 == 0);
                }
            }
        }
        // Version 2 has 44 codewords and 7 remainder bits: 8 × 44 + 7 = 359 cells.
        EXPECT_EQ(dataCells, 8 * e->codewordCount + RemainderBits(version));
        EXPECT_EQ(remainderCells, RemainderBits(version));
    }
}

}  // namespace
