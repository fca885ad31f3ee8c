// The module matrix: function patterns, codeword placement, masking and the
// format information, built in the standard's order so that every symbol is
// the same module for module.

#include <array>
#include <cstring>

#include "connection_code/QrEncoder.h"
#include "connection_code/QrVersionTable.h"

namespace {

constexpr std::uint8_t kFinderRows[7] = {0b1111111, 0b1000001, 0b1011101, 0b1011101,
                                         0b1011101, 0b1000001, 0b1111111};
constexpr std::uint8_t kAlignmentRows[5] = {0b11111, 0b10001, 0b10101, 0b10001, 0b11111};

// 1 in the even rows, where mask pattern 001 inverts the data.
constexpr auto kEvenRows = [] {
    std::array<std::uint8_t, QrEncoder::kMaxSymbolSize> rows{};
    for (int y = 0; y < QrEncoder::kMaxSymbolSize; y += 2) {
        rows[y] = 1;
    }
    return rows;
}();

// Level indicators in the order of the level field (L, M, Q, H).
constexpr int kLevelIndicators[4] = {0b01, 0b00, 0b11, 0b10};

// Remainder of value * x^shift divided by the generator, over GF(2).
constexpr int BchRemainder(int value, int shift, int generator, int generatorDegree) {
    int remainder = value << shift;
    for (int bit = shift + generatorDegree; bit >= generatorDegree; --bit) {
        if (remainder & (1 << bit)) {
            remainder ^= generator << (bit - generatorDegree);
        }
    }
    return remainder;
}

// The 15-bit format information: level indicator and mask reference in a
// BCH (15,5) code, XORed so that no symbol's format is all light.
constexpr int FormatBits(int level, int mask) {
    const int data = (kLevelIndicators[level] << 3) | mask;
    return ((data << 10) | BchRemainder(data, 10, 0x537, 10)) ^ 0x5412;
}
static_assert(FormatBits(1, 1) == 0b101000100100101);

// The 18-bit version information: the version in a BCH (18,6) code.
constexpr int VersionBits(int version) {
    return (version << 12) | BchRemainder(version, 12, 0x1F25, 12);
}
static_assert(VersionBits(7) == 0b000111110010010100);

}  // namespace

void QrEncoder::SetFunctionCell(int x, int y, bool dark) {
    modules[x][y] = dark ? kFunctionCell | kFunctionDark : kFunctionCell;
}

void QrEncoder::PlaceFinderPattern(int left, int top) {
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 7; ++column) {
            SetFunctionCell(left + column, top + row, (kFinderRows[row] >> (6 - column)) & 1);
        }
    }
}

void QrEncoder::PlaceSeparators() {
    const int last = symbolSize - 1;
    for (int i = 0; i < 8; ++i) {
        SetFunctionCell(7, i, false);  // top-left
        SetFunctionCell(i, 7, false);
        SetFunctionCell(last - 7, i, false);  // top-right
        SetFunctionCell(last - i, 7, false);
        SetFunctionCell(7, last - i, false);  // bottom-left
        SetFunctionCell(i, last - 7, false);
    }
}

void QrEncoder::ReserveFormatArea() {
    for (int i = 0; i <= 8; ++i) {
        SetFunctionCell(8, i, false);
        SetFunctionCell(i, 8, false);
    }
    for (int i = symbolSize - 8; i < symbolSize; ++i) {
        SetFunctionCell(8, i, false);
        SetFunctionCell(i, 8, false);
    }
}

void QrEncoder::PlaceVersionInformation() {
    if (version < 7) {
        return;
    }
    const int bits = VersionBits(version);
    for (int i = 0; i < 18; ++i) {
        const bool dark = (bits >> i) & 1;
        SetFunctionCell(symbolSize - 11 + i % 3, i / 3, dark);
        SetFunctionCell(i / 3, symbolSize - 11 + i % 3, dark);
    }
}

void QrEncoder::PlaceAlignmentPatterns() {
    const QrVersion& row = QrVersionRow(version);
    const auto place = [this](int centreX, int centreY) {
        // This drops the two centres that fall on the top-right and
        // bottom-left finder patterns.
        if (modules[centreX][centreY] & kFunctionCell) {
            return;
        }
        for (int dy = 0; dy < 5; ++dy) {
            for (int dx = 0; dx < 5; ++dx) {
                SetFunctionCell(centreX - 2 + dx, centreY - 2 + dy,
                                (kAlignmentRows[dy] >> (4 - dx)) & 1);
            }
        }
    };
    for (int i = 0; i < row.alignmentCount; ++i) {
        const int p = row.alignmentCentres[i];
        place(p, 6);
        place(6, p);
        for (int j = 0; j < row.alignmentCount; ++j) {
            place(p, row.alignmentCentres[j]);
        }
    }
}

void QrEncoder::PlaceTimingPatterns() {
    // Written over the alignment patterns (whose colours agree) and over the
    // reserved format cells at (8, 6) and (6, 8).
    for (int i = 8; i <= symbolSize - 9; ++i) {
        SetFunctionCell(i, 6, i % 2 == 0);
        SetFunctionCell(6, i, i % 2 == 0);
    }
}

void QrEncoder::PlaceCodewords() {
    // Cells are bytes, which may alias any field, so the loop keeps its own
    // copies of the fields it reads.
    const int size = symbolSize;
    const int bitTotal = 8 * codewordCount;
    const std::uint8_t* source = codewords;
    int bit = 0;
    bool upward = true;
    for (int right = size - 1; right >= 1; right -= 2) {
        if (right == 6) {
            right = 5;  // the vertical timing pattern takes a column of its own
        }
        for (int step = 0; step < size; ++step) {
            const int y = upward ? size - 1 - step : step;
            for (int x = right; x >= right - 1; --x) {
                std::uint8_t& cell = modules[x][y];
                if (cell & kFunctionCell) {
                    continue;
                }
                // Cells past the last codeword are remainder bits and stay 0.
                if (bit < bitTotal) {
                    const int value = (source[bit >> 3] >> (7 - (bit & 7))) & 1;
                    cell |= static_cast<std::uint8_t>(kDataBit * value);
                }
                ++bit;
            }
        }
        upward = !upward;
    }
}

void QrEncoder::ApplyMask() {
    // Pattern 001 only: dark where the row is even. No penalty is evaluated.
    static_assert(kDataDark == 1 && kDataBit == 2 && kFunctionCell == 0x20);
    const int size = symbolSize;
    for (int x = 0; x < size; ++x) {
        std::uint8_t* column = modules[x];
        for (int y = 0; y < size; ++y) {
            const std::uint8_t cell = column[y];
            const std::uint8_t isData = ~cell >> 5;
            const std::uint8_t dark = (cell >> 1) ^ kEvenRows[y];
            column[y] = cell | (isData & dark & kDataDark);
        }
    }
}

void QrEncoder::PlaceFormatInformation() {
    const int bits = FormatBits(level, mask);
    const auto bitAt = [bits](int i) { return ((bits >> i) & 1) != 0; };
    // Around the top-left finder; bit 6 skips the timing cell (8, 6).
    for (int i = 0; i <= 5; ++i) {
        SetFunctionCell(8, i, bitAt(i));
    }
    SetFunctionCell(8, 7, bitAt(6));
    SetFunctionCell(8, 8, bitAt(7));
    SetFunctionCell(7, 8, bitAt(8));
    for (int i = 9; i < 15; ++i) {
        SetFunctionCell(14 - i, 8, bitAt(i));
    }
    // The copy split between the other two finders.
    for (int i = 0; i < 8; ++i) {
        SetFunctionCell(symbolSize - 1 - i, 8, bitAt(i));
    }
    for (int i = 8; i < 15; ++i) {
        SetFunctionCell(8, symbolSize - 15 + i, bitAt(i));
    }
    SetFunctionCell(8, symbolSize - 8, true);  // the dark module
}

void QrEncoder::ReduceModules() {
    const int size = symbolSize;
    for (int x = 0; x < size; ++x) {
        std::uint8_t* column = modules[x];
        for (int y = 0; y < size; ++y) {
            column[y] = (column[y] & (kFunctionDark | kDataDark)) != 0;
        }
    }
}

void QrEncoder::BuildMatrix() {
    std::memset(modules, 0, sizeof modules);
    PlaceFinderPattern(0, 0);
    PlaceFinderPattern(symbolSize - 7, 0);
    PlaceFinderPattern(0, symbolSize - 7);
    PlaceSeparators();
    ReserveFormatArea();
    PlaceVersionInformation();
    PlaceAlignmentPatterns();
    PlaceTimingPatterns();
    PlaceCodewords();
    ApplyMask();
    PlaceFormatInformation();
    ReduceModules();
}
