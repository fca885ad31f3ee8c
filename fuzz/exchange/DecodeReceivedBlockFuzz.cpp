// Any bytes, any encoding index, keyboard output on or off: the decoder must
// stay inside the block and the unit buffer, and type only well-formed pairs
// of records. The block and the buffer are allocated at their exact sizes so
// that the address sanitizer sees the first byte or unit beyond them.
//
// Every byte must be read by exactly one step of the decoder, and each step
// must be one of its own (see CheckDecodeSteps): a malformed character never
// takes a byte that cannot go on it, and no byte is read twice or skipped.
//
// The same bytes fed to one connection in pieces (cut where the input says),
// then closed, must give the units and the keys that the whole block gives,
// malformed characters and characters never finished included.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "exchange/DecodeReceivedBlock.h"
#include "tests/exchange/DecodeStepsCheck.h"

namespace {

// Checks each record as it comes: a key-down, then the matching key-up.
class CheckingInjector : public KeyboardInjector {
public:
    void SendInput(const KeyboardRecord& record) override {
        const bool up = (record.dwFlags & KEYEVENTF_KEYUP) != 0;
        const bool unicode = (record.dwFlags & KEYEVENTF_UNICODE) != 0;
        if (record.type != INPUT_KEYBOARD || up != m_downPending ||
            (record.dwFlags & ~(KEYEVENTF_KEYUP | KEYEVENTF_UNICODE)) != 0 ||
            (unicode ? record.wVk != 0
                     : (record.wScan != 0 || (record.wVk != 13 && record.wVk != 10))) ||
            (up && !(record.wVk == m_down.wVk && record.wScan == m_down.wScan))) {
            std::abort();
        }
        m_downPending = !up;
        m_down = record;
        records.push_back(record);
    }

    bool Balanced() const { return !m_downPending; }

    std::vector<KeyboardRecord> records;

private:
    bool m_downPending = false;
    KeyboardRecord m_down;
};

const std::uint32_t kAnsiCodePages[] = {65001, 936, 932, 874, 1252};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // First byte: encoding index (0 to 7, and a few beyond), switch and ANSI code page.
    const EncodingIndex encoding = data[0] % 10;
    const bool keyboardOutput = (data[0] & 0x10) != 0;
    const std::uint32_t ansiCodePage = kAnsiCodePages[data[1] % 5];
    const std::size_t n = std::min(size - 2, kMaxBlockSize);

    const auto block = std::make_unique<std::uint8_t[]>(n);
    std::memcpy(block.get(), data + 2, n);
    const auto units = std::make_unique<char16_t[]>(n);

    CheckingInjector injector;
    const std::size_t count = DecodeReceivedBlock(block.get(), n, encoding, keyboardOutput,
                                                  {injector, ansiCodePage}, units.get());
    if (count > n || !injector.Balanced()) {
        std::abort();
    }
    {
        CheckingInjector stepInjector;
        const auto stepUnits = std::make_unique<char16_t[]>(n);
        std::vector<DecodeStepEnd> steps;
        const std::size_t stepCount = DecodeReceivedBlockSteps(
            block.get(), n, encoding, {stepInjector, ansiCodePage}, stepUnits.get(), steps);
        if (stepCount != count || std::memcmp(stepUnits.get(), units.get(), count * 2) != 0 ||
            !CheckDecodeSteps(block.get(), n, encoding, stepUnits.get(), stepCount, steps)
                 .empty() ||
            (keyboardOutput && stepInjector.records != injector.records)) {
            std::abort();
        }
    }
    // The second byte also cuts the block: each of its bits past the first
    // three ends a piece after 1 to 16 more bytes, taken from the data.
    CheckingInjector pieceInjector;
    const KeyboardOutput pieceKeyboard{pieceInjector, ansiCodePage};
    CutCharacter cut;
    std::u16string pieces;
    std::size_t start = 0;
    for (std::size_t k = 0; start < n; ++k) {
        const std::size_t length =
            (data[1] >> (3 + k % 5) & 1) ? 1 + (data[2 + start] & 0x0F) : n - start;
        const std::size_t end = std::min(n, start + length);
        // Exactly the piece, so that reading past it is caught.
        const auto piece = std::make_unique<std::uint8_t[]>(end - start);
        std::memcpy(piece.get(), block.get() + start, end - start);
        const auto pieceUnits = std::make_unique<char16_t[]>(end - start + kMaxCutBytes);
        const std::size_t got =
            DecodeReceivedBlock(cut, piece.get(), end - start, encoding, keyboardOutput,
                                pieceKeyboard, pieceUnits.get());
        pieces.append(pieceUnits.get(), got);
        start = end;
    }
    const auto closing = std::make_unique<char16_t[]>(kMaxCutBytes);
    pieces.append(closing.get(),
                  DecodeCutCharacter(cut, keyboardOutput, pieceKeyboard, closing.get()));
    if (pieces.size() != count || std::memcmp(pieces.data(), units.get(), count * 2) != 0 ||
        pieceInjector.records != injector.records || !pieceInjector.Balanced() || cut.count != 0) {
        std::abort();
    }

    // The string form must agree with the buffer form.
    const std::u16string text =
        DecodeReceivedBlock(block.get(), n, encoding, false, {injector, ansiCodePage});
    if (text.size() != count || std::memcmp(text.data(), units.get(), count * 2) != 0) {
        std::abort();
    }
    return 0;
}
