#include "connection_code/QrEncoder.h"

namespace {

// Digits are the densest characters, 10 bits per three; 5597 of them already
// exceed version 40-M, and so does any longer text. Stopping the length count
// there keeps every segment length and bit cost far inside 32 bits, whatever
// the text's length.
constexpr int kLongestFittingText = 5596;

}  // namespace

std::int32_t QrEncoder::Encode(const char* text) {
    level = kLevelM;
    mask = 1;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int length = 0;
    while (length <= kLongestFittingText && bytes[length] != 0) {
        ++length;
    }
    if (length == 0 || length > kLongestFittingText) {
        return 0;
    }
    if (!ChooseVersion(bytes, length)) {
        return 0;
    }
    AddTerminatorAndPad();
    MakeCodewords();
    symbolSize = 4 * version + 17;
    BuildMatrix();
    return 1;
}
