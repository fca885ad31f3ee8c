// Encode on arbitrary bytes: it must never crash or overrun, and every
// success must give a well-formed symbol whose segments are valid in their
// modes. One record serves all inputs, as the encoder allows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "connection_code/QrCharacters.h"
#include "connection_code/QrEncoder.h"

namespace {

constexpr int kFormatBits = 0b101000100100101;  // level M, mask 1

// Aborts by itself instead of using assert, so a failed check also stops the fuzzer in builds with
// NDEBUG.
void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Keeps a running offset through the segments, which must cover the text in order, with no gap,
// overlap or empty segment.
void CheckSegments(const QrEncoder& e, const unsigned char* text, int length) {
    int position = 0;
    for (int s = 0; s < e.segmentCount; ++s) {
        const int segmentLength = e.segmentLengths[s];
        // Comes before any byte is looked at, so a wrong length cannot lead the loops below past
        // the text.
        Require(segmentLength > 0 && position + segmentLength <= length);
        const unsigned char* p = text + position;
        switch (e.segmentModes[s]) {
            case QrEncoder::kNumeric:
                for (int i = 0; i < segmentLength; ++i) {
                    Require(QrIsNumeric(p[i]));
                }
                break;
            case QrEncoder::kAlphanumeric:
                for (int i = 0; i < segmentLength; ++i) {
                    Require(QrIsAlphanumeric(p[i]));
                }
                break;
            case QrEncoder::kKanji:
                Require(segmentLength % 2 == 0);
                for (int i = 0; i < segmentLength; i += 2) {
                    Require(QrIsKanjiPair(p[i], p[i + 1]));
                }
                break;
            default:
                Require(e.segmentModes[s] == QrEncoder::kByte);
                break;
        }
        position += segmentLength;
    }
    Require(position == length);
}

void CheckFinder(const QrEncoder& e, int left, int top) {
    for (int dy = 0; dy < 7; ++dy) {
        for (int dx = 0; dx < 7; ++dx) {
            // Distance from the centre: 3 is the dark border, 2 the light ring, 0 and 1 the dark
            // core. At dx 1, dy 3 it is 2, so light.
            const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
            Require(e.modules[left + dx][top + dy] == ((ring == 3 || ring <= 1) ? 1 : 0));
        }
    }
}

void CheckSymbol(const QrEncoder& e) {
    Require(e.version >= 1 && e.version <= 40);
    const int size = e.symbolSize;
    Require(size == 4 * e.version + 17);
    for (int x = 0; x < QrEncoder::kMaxSymbolSize; ++x) {
        for (int y = 0; y < QrEncoder::kMaxSymbolSize; ++y) {
            // Outside the symbol all must be 0, or a larger symbol encoded earlier has left
            // modules behind in the shared record.
            Require(x < size && y < size ? e.modules[x][y] <= 1 : e.modules[x][y] == 0);
        }
    }
    CheckFinder(e, 0, 0);
    CheckFinder(e, size - 7, 0);
    CheckFinder(e, 0, size - 7);
    int topLeft = 0;
    int split = 0;
    for (int i = 0; i <= 5; ++i) {
        topLeft |= e.modules[8][i] << i;
    }
    // Index 6 is passed over in both directions, since the timing patterns run there.
    topLeft |= e.modules[8][7] << 6 | e.modules[8][8] << 7 | e.modules[7][8] << 8;
    for (int i = 9; i < 15; ++i) {
        topLeft |= e.modules[14 - i][8] << i;
    }
    // The second copy is split: bits 0 to 7 run left from the right edge, bits 8 to 14 down to the
    // bottom edge.
    for (int i = 0; i < 8; ++i) {
        split |= e.modules[size - 1 - i][8] << i;
    }
    for (int i = 8; i < 15; ++i) {
        split |= e.modules[8][size - 15 + i] << i;
    }
    Require(topLeft == kFormatBits && split == kFormatBits);
    // The module just above the lower part of that copy is dark in every symbol.
    Require(e.modules[8][size - 8] == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QrEncoder* const encoder = new QrEncoder();
    // The encoder takes zero-terminated text: it ends at the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (encoder->Encode(text.c_str()) == 0) {
        return 0;
    }
    // Measured up to the first zero byte, not taken from size: the bytes 41 00 42 give 1.
    const auto length = static_cast<int>(std::strlen(text.c_str()));
    CheckSegments(*encoder, reinterpret_cast<const unsigned char*>(text.c_str()), length);
    CheckSymbol(*encoder);
    return 0;
}
