// Error correction blocks, their Reed-Solomon codewords and the interleaved
// final codeword sequence.

#include <cstring>

#include "connection_code/QrEncoder.h"
#include "connection_code/QrGaloisField.h"
#include "connection_code/QrVersionTable.h"

void QrEncoder::ComputeErrorCorrection(const std::uint8_t* data, int dataCount, int eccCount) {
    const std::uint8_t* generator = QrGeneratorExponents(eccCount);
    const auto& exponent = kQrGaloisField.exponent;
    const auto& logarithm = kQrGaloisField.logarithm;
    // Long division of data(x) * x^eccCount by the generator, one leading
    // coefficient per step. Rather than moving the whole area down by one
    // byte at each step, the dividend is a window that slides up by one: at
    // step s it starts at rsWork[s], and the block's length always fits.
    std::memset(rsWork, 0, sizeof rsWork);
    std::memcpy(rsWork, data, dataCount);
    for (int step = 0; step < dataCount; ++step) {
        const std::uint8_t lead = rsWork[step];
        if (lead == 0) {
            continue;
        }
        const int lambda = logarithm[lead];
        std::uint8_t* next = rsWork + step + 1;
        for (int i = 0; i < eccCount; ++i) {
            int k = lambda + generator[i];  // both below 255: one subtraction is mod 255
            k -= k >= 255 ? 255 : 0;
            next[i] ^= exponent[k];
        }
    }
    // The remainder, the error correction codewords, goes to the start.
    std::memmove(rsWork, rsWork + dataCount, eccCount);
}

void QrEncoder::MakeCodewords() {
    const QrVersion& row = QrVersionRow(version);
    const QrBlockGroup& shortBlocks = row.blockGroups[level][0];
    const QrBlockGroup& longBlocks = row.blockGroups[level][1];
    const int blockCount = shortBlocks.blocks + longBlocks.blocks;
    const int shortData = shortBlocks.dataCodewords;
    const int eccCount = shortBlocks.codewords - shortData;  // the same in both groups
    const int dataTotal = row.dataCodewords[level];

    codewordCount = row.totalCodewords;
    std::memset(codewords, 0, codewordCount);
    const std::uint8_t* data = dataCodewords;
    for (int k = 0; k < blockCount; ++k) {
        const bool isLong = k >= shortBlocks.blocks;
        const int dataCount = isLong ? longBlocks.dataCodewords : shortData;
        // The first data codewords of all blocks come first, then the second
        // ones, and so on; only long blocks have a last one more.
        for (int i = 0; i < shortData; ++i) {
            codewords[k + i * blockCount] = data[i];
        }
        if (isLong) {
            codewords[shortData * blockCount + (k - shortBlocks.blocks)] = data[shortData];
        }
        ComputeErrorCorrection(data, dataCount, eccCount);
        for (int i = 0; i < eccCount; ++i) {
            codewords[dataTotal + k + i * blockCount] = rsWork[i];
        }
        data += dataCount;
    }
}
