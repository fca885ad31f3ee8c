// Division of the text into mode segments. The joining passes decide the bit
// stream and so the symbol: they follow the encoder's cost rules exactly,
// including where they look back and where they resume.

#include <cstring>

#include "connection_code/QrCharacters.h"
#include "connection_code/QrEncoder.h"
#include "connection_code/QrVersionTable.h"

namespace {

// Bits of a segment of the given mode and length in bytes: mode indicator,
// character count indicator of the version group, then the data.
int CostInBits(int mode, int length, int group) {
    int data = 0;
    switch (mode) {
        case QrEncoder::kNumeric:
            data = 10 * (length / 3) + (length % 3 == 1 ? 4 : length % 3 == 2 ? 7 : 0);
            break;
        case QrEncoder::kAlphanumeric:
            data = 11 * (length / 2) + 6 * (length % 2);
            break;
        case QrEncoder::kByte:
            data = 8 * length;
            break;
        default:  // Kanji: two bytes per character
            data = 13 * (length / 2);
            break;
    }
    return 4 + kQrCountWidths[mode][group] + data;
}

int ByteCost(int length, int group) {
    return CostInBits(QrEncoder::kByte, length, group);
}

}  // namespace

int QrEncoder::SegmentCost(int index, int group) const {
    return CostInBits(segmentModes[index], segmentLengths[index], group);
}

void QrEncoder::AppendNextSegment(int index) {
    segmentLengths[index] += segmentLengths[index + 1];
    const int moved = segmentCount - index - 2;
    std::memmove(segmentModes + index + 1, segmentModes + index + 2, moved);
    std::memmove(segmentLengths + index + 1, segmentLengths + index + 2,
                 moved * sizeof segmentLengths[0]);
    --segmentCount;
}

bool QrEncoder::MakeInitialSegments(const unsigned char* text, int length) {
    segmentCount = 0;
    int j = 0;
    while (j < length) {
        std::uint8_t mode = kByte;
        int width = 1;
        if (j + 1 < length && QrIsKanjiPair(text[j], text[j + 1])) {
            mode = kKanji;
            width = 2;
        } else if (QrIsNumeric(text[j])) {
            mode = kNumeric;
        } else if (QrIsAlphanumeric(text[j])) {
            mode = kAlphanumeric;
        }
        if (segmentCount > 0 && segmentModes[segmentCount - 1] == mode) {
            segmentLengths[segmentCount - 1] += width;
        } else {
            // Every segment costs at least 18 bits, so a text of more segments
            // than the arrays hold could never fit a symbol.
            if (segmentCount == kMaxDataCodewords) {
                return false;
            }
            segmentModes[segmentCount] = mode;
            segmentLengths[segmentCount] = width;
            ++segmentCount;
        }
        j += width;
    }
    return true;
}

void QrEncoder::JoinNumericAndAlphanumeric(int group) {
    // Every outcome removes a segment, so the pass ends.
    int j = 0;
    while (j + 1 < segmentCount) {
        const std::uint8_t first = segmentModes[j];
        const std::uint8_t second = segmentModes[j + 1];
        const bool mixedPair = (first == kNumeric && second == kAlphanumeric) ||
                               (first == kAlphanumeric && second == kNumeric);
        if (!mixedPair) {
            ++j;
            continue;
        }
        const int separate = SegmentCost(j, group) + SegmentCost(j + 1, group);
        const int joined =
            CostInBits(kAlphanumeric, segmentLengths[j] + segmentLengths[j + 1], group);
        if (joined >= separate) {
            ++j;
            continue;
        }
        // Instead of joining, one half may be cheaper inside a neighbouring
        // byte segment.
        const bool leftStands = j > 0 && segmentModes[j - 1] == kByte &&
                                ByteCost(segmentLengths[j - 1], group) + joined >=
                                    ByteCost(segmentLengths[j - 1] + segmentLengths[j], group) +
                                        SegmentCost(j + 1, group);
        const bool rightStands =
            j + 2 < segmentCount && segmentModes[j + 2] == kByte &&
            ByteCost(segmentLengths[j + 2], group) + joined >=
                ByteCost(segmentLengths[j + 1] + segmentLengths[j + 2], group) +
                    SegmentCost(j, group);
        if (leftStands) {
            AppendNextSegment(j - 1);
        } else if (rightStands) {
            segmentModes[j + 1] = kByte;
            AppendNextSegment(j + 1);
        } else {
            if (j + 2 < segmentCount && segmentModes[j + 2] == kAlphanumeric) {
                AppendNextSegment(j + 1);
            }
            segmentModes[j] = kAlphanumeric;
            AppendNextSegment(j);
            if (j > 0 && segmentModes[j - 1] == kAlphanumeric) {
                AppendNextSegment(j - 1);
            }
        }
        // The test repeats at j, whichever segment now stands there.
    }
}

void QrEncoder::JoinIntoBytes(int group) {
    // Every join removes a segment, so the pass ends.
    const int byteHeader = 4 + kQrCountWidths[kByte][group];
    int k = 0;
    while (k + 1 < segmentCount) {
        const int separate = SegmentCost(k, group) + SegmentCost(k + 1, group);
        const int length = segmentLengths[k] + segmentLengths[k + 1];
        const bool byteBefore = k > 0 && segmentModes[k - 1] == kByte;
        // A byte segment on either side would absorb the pair without a header
        // of its own.
        int joined = byteBefore ? 8 * length : ByteCost(length, group);
        if (k + 2 < segmentCount && segmentModes[k + 2] == kByte) {
            joined -= byteHeader;
        }
        if (joined >= separate) {
            ++k;
            continue;
        }
        if (byteBefore) {
            AppendNextSegment(k - 1);
            --k;
        }
        if (k + 2 < segmentCount && segmentModes[k + 2] == kByte) {
            AppendNextSegment(k + 1);
        }
        segmentModes[k] = kByte;
        AppendNextSegment(k);
        if (k > 0) {
            --k;
        }
    }
}

bool QrEncoder::BuildSegments(const unsigned char* text, int length, int group) {
    if (!MakeInitialSegments(text, length)) {
        return false;
    }
    JoinNumericAndAlphanumeric(group);
    JoinIntoBytes(group);
    return true;
}
