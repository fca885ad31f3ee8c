// The data bit stream, the choice of version and the data codewords.

#include <cstring>

#include "connection_code/QrCharacters.h"
#include "connection_code/QrEncoder.h"
#include "connection_code/QrVersionTable.h"

void QrEncoder::WriteBits(std::uint32_t value, int width) {
    if (bitCount < 0) {
        return;
    }
    if (bitCount + width > kMaxBits) {
        bitCount = -1;
        return;
    }
    // dataCodewords is clear beyond bitCount, so bits are only ORed in.
    while (width > 0) {
        const int room = 8 - (bitCount & 7);
        const int taken = width < room ? width : room;
        const std::uint32_t chunk = (value >> (width - taken)) & ((1u << taken) - 1);
        dataCodewords[bitCount >> 3] |= static_cast<std::uint8_t>(chunk << (room - taken));
        bitCount += taken;
        width -= taken;
    }
}

void QrEncoder::WriteSegments(const unsigned char* text, int group) {
    // A count too large for its field never reaches a chosen version: the
    // smallest such segment of any mode needs more bits than the largest
    // version of the group holds. The field keeps its low bits meanwhile.
    const unsigned char* p = text;
    for (int s = 0; s < segmentCount && bitCount >= 0; ++s) {
        const int mode = segmentModes[s];
        const int length = segmentLengths[s];
        WriteBits(1u << mode, 4);
        const int count = mode == kKanji ? length / 2 : length;
        const int countWidth = kQrCountWidths[mode][group];
        WriteBits(static_cast<std::uint32_t>(count) & ((1u << countWidth) - 1), countWidth);
        switch (mode) {
            case kNumeric: {
                int i = 0;
                for (; i + 3 <= length; i += 3) {
                    WriteBits((p[i] - '0') * 100 + (p[i + 1] - '0') * 10 + (p[i + 2] - '0'), 10);
                }
                if (length - i == 2) {
                    WriteBits((p[i] - '0') * 10 + (p[i + 1] - '0'), 7);
                } else if (length - i == 1) {
                    WriteBits(p[i] - '0', 4);
                }
                break;
            }
            case kAlphanumeric: {
                int i = 0;
                for (; i + 2 <= length; i += 2) {
                    WriteBits(45 * kQrAlphanumericValues[p[i]] + kQrAlphanumericValues[p[i + 1]],
                              11);
                }
                if (i < length) {
                    WriteBits(kQrAlphanumericValues[p[i]], 6);
                }
                break;
            }
            case kByte:
                for (int i = 0; i < length; ++i) {
                    WriteBits(p[i], 8);
                }
                break;
            default:  // Kanji
                for (int i = 0; i + 1 < length; i += 2) {
                    const std::uint32_t code = 256u * p[i] + p[i + 1];
                    std::uint32_t offset = (code - 0x8140) & 0xFFFF;
                    if (offset > 0x1EBC) {
                        offset = (code - 0xC140) & 0xFFFF;
                    }
                    WriteBits((0xC0 * (offset >> 8) + (offset & 0xFF)) & 0x1FFF, 13);
                }
                break;
        }
        p += length;
    }
}

bool QrEncoder::ChooseVersion(const unsigned char* text, int length) {
    // The count indicator widths change the segmentation, so every group
    // segments the text afresh.
    for (int group = 0; group < 3; ++group) {
        std::memset(dataCodewords, 0, sizeof dataCodewords);
        bitCount = 0;
        if (!BuildSegments(text, length, group)) {
            return false;
        }
        // The stream will be exactly as long as its segments cost. When even
        // the group's largest version cannot hold that, writing it could only
        // end in the same failure, so the group is passed over at once.
        int streamBits = 0;
        for (int s = 0; s < segmentCount; ++s) {
            streamBits += SegmentCost(s, group);
        }
        const int lastVersion = kQrGroupLastVersion[group];
        if (streamBits > 8 * QrVersionRow(lastVersion).dataCodewords[level]) {
            continue;
        }
        WriteSegments(text, group);
        if (bitCount < 0) {
            continue;
        }
        const int need = (bitCount + 7) / 8;
        for (int v = kQrGroupFirstVersion[group]; v <= kQrGroupLastVersion[group]; ++v) {
            if (QrVersionRow(v).dataCodewords[level] >= need) {
                version = v;
                return true;
            }
        }
    }
    return false;
}

void QrEncoder::AddTerminatorAndPad() {
    const int capacity = QrVersionRow(version).dataCodewords[level];
    const int room = 8 * capacity - bitCount;
    WriteBits(0, room > 4 ? 4 : room);
    // The zero bits after the terminator complete its byte; pad codewords
    // follow from the next byte on.
    std::uint8_t pad = 0xEC;
    for (int i = (bitCount + 7) / 8; i < capacity; ++i) {
        dataCodewords[i] = pad;
        pad = pad == 0xEC ? 0x11 : 0xEC;
    }
}
