#include "connection_code/QrVersionTable.h"

#include "connection_code/QrEncoder.h"
#include "connection_code/QrGaloisField.h"

namespace {

// The rows must agree with themselves: the blocks of every level share out
// exactly the version's codewords and that level's data codewords, the
// second group's blocks are one data codeword longer, every block's error
// correction count has a generator polynomial, and every array of the encoder
// is large enough for every row.
constexpr bool RowIsConsistent(const QrVersion& row, int version) {
    if (row.version != version) {
        return false;
    }
    if (row.totalCodewords > QrEncoder::kMaxCodewords) {
        return false;
    }
    for (int level = 0; level < 4; ++level) {
        const QrBlockGroup& first = row.blockGroups[level][0];
        const QrBlockGroup& second = row.blockGroups[level][1];
        if (first.blocks * first.codewords + second.blocks * second.codewords !=
            row.totalCodewords) {
            return false;
        }
        if (first.blocks * first.dataCodewords + second.blocks * second.dataCodewords !=
            row.dataCodewords[level]) {
            return false;
        }
        if (second.blocks > 0 && (second.codewords != first.codewords + 1 ||
                                  second.dataCodewords != first.dataCodewords + 1)) {
            return false;
        }
        if (!QrHasGenerator(first.codewords - first.dataCodewords)) {
            return false;
        }
        if (row.dataCodewords[level] > QrEncoder::kMaxDataCodewords ||
            first.codewords > QrEncoder::kMaxBlockLength ||
            second.codewords > QrEncoder::kMaxBlockLength) {
            return false;
        }
    }
    // The last alignment centre lies on the finder patterns' inner edge.
    const int size = 4 * version + 17;
    if (version > 1 && row.alignmentCentres[row.alignmentCount - 1] != size - 7) {
        return false;
    }
    for (int i = 1; i < row.alignmentCount; ++i) {
        if (row.alignmentCentres[i] <= row.alignmentCentres[i - 1]) {
            return false;
        }
    }
    return true;
}

constexpr bool TableIsConsistent() {
    for (int version = 1; version <= kQrVersionCount; ++version) {
        if (!RowIsConsistent(QrVersionRow(version), version)) {
            return false;
        }
    }
    return true;
}

static_assert(TableIsConsistent());
static_assert(QrVersionRow(40).dataCodewords[0] == QrEncoder::kMaxDataCodewords);
static_assert(QrVersionRow(40).totalCodewords == QrEncoder::kMaxCodewords);

}  // namespace
