#pragma once

#include <cstdint>

// One QR Code encoding (model 2, ISO/IEC 18004) of a short 8-bit text, always
// at error correction level M with mask pattern 1, in the smallest version
// that holds the data. The record owns all of its working storage, sized for
// version 40, so an encoding allocates nothing; one record may serve any
// number of calls, one at a time.
//
// After a successful Encode the caller reads symbolSize and modules; after a
// failed one no field is meaningful. The step functions are public so that a
// caller can run the data encoding of one version group on its own.
struct QrEncoder {
    static constexpr int kMaxSymbolSize = 177;
    static constexpr int kMaxDataCodewords = 2956;  // version 40-L
    static constexpr int kMaxBits = 8 * kMaxDataCodewords;
    static constexpr int kMaxCodewords = 3706;   // version 40
    static constexpr int kMaxBlockLength = 153;  // version 27-L, group 2

    // segmentModes values, which are also the rows of the count widths table.
    static constexpr std::uint8_t kNumeric = 0;
    static constexpr std::uint8_t kAlphanumeric = 1;
    static constexpr std::uint8_t kByte = 2;
    static constexpr std::uint8_t kKanji = 3;

    static constexpr std::int32_t kLevelM = 1;

    // Cell flags of modules while the symbol is built; Encode reduces every
    // cell to 1 (dark) or 0 (light) at the end.
    static constexpr std::uint8_t kFunctionCell = 0x20;
    static constexpr std::uint8_t kFunctionDark = 0x10;
    static constexpr std::uint8_t kDataBit = 0x02;
    static constexpr std::uint8_t kDataDark = 0x01;

    std::int32_t level;  // 0 = L, 1 = M, 2 = Q, 3 = H
    std::int32_t version;
    std::int32_t mask;
    std::int32_t symbolSize;
    std::uint8_t modules[kMaxSymbolSize][kMaxSymbolSize];  // [x][y], x = column
    std::int32_t bitCount;                                 // -1 once the stream overflows
    std::uint8_t dataCodewords[kMaxDataCodewords];
    std::int32_t segmentCount;
    std::uint8_t segmentModes[kMaxDataCodewords];
    std::int32_t segmentLengths[kMaxDataCodewords];  // in bytes of the text
    std::int32_t codewordCount;
    std::uint8_t codewords[kMaxCodewords];
    std::uint8_t rsWork[kMaxBlockLength];

    // Encodes a zero-terminated text whose bytes are taken as they are.
    // Returns 1 on success, 0 when the text is empty or fits no version.
    std::int32_t Encode(const char* text);

    // Data encoding. group is 0 for versions 1-9, 1 for 10-26, 2 for 27-40.
    bool BuildSegments(const unsigned char* text, int length, int group);
    bool MakeInitialSegments(const unsigned char* text, int length);
    void JoinNumericAndAlphanumeric(int group);
    void JoinIntoBytes(int group);
    void WriteBits(std::uint32_t value, int width);
    void WriteSegments(const unsigned char* text, int group);
    bool ChooseVersion(const unsigned char* text, int length);
    void AddTerminatorAndPad();

    // Error correction and the final codeword sequence.
    void MakeCodewords();
    void ComputeErrorCorrection(const std::uint8_t* data, int dataCount, int eccCount);

    // The module matrix.
    void BuildMatrix();
    void SetFunctionCell(int x, int y, bool dark);
    void PlaceFinderPattern(int left, int top);
    void PlaceSeparators();
    void ReserveFormatArea();
    void PlaceVersionInformation();
    void PlaceAlignmentPatterns();
    void PlaceTimingPatterns();
    void PlaceCodewords();
    void ApplyMask();
    void PlaceFormatInformation();
    void ReduceModules();

private:
    int SegmentCost(int index, int group) const;
    void AppendNextSegment(int index);
};
