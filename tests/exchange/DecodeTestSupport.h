/*
 * Helpers for the decoder's tests: a short way to write expected keys and turn them into keyboard
 * records, and wrappers that decode one block or a text cut into several. The last of these
 * carries one cut character from call to call and closes it at the end, as a connection would.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/DecodeReceivedBlock.h"
#include "platform/doubles/RecordingKeyboardInjector.h"

using Bytes = std::vector<std::uint8_t>;

// A typed character as the tests write it: Unicode key u, or virtual key vk.
struct Key {
    bool isVirtual;
    std::uint16_t value;
    friend bool operator==(const Key&, const Key&) = default;
};

inline Key U(std::uint16_t unit) {
    return {false, unit};
}
inline Key VK(std::uint16_t vk) {
    return {true, vk};
}

// The records one typed key must produce: down, then up.
inline std::vector<KeyboardRecord> RecordsFor(const std::vector<Key>& keys) {
    std::vector<KeyboardRecord> records;
    for (const Key& key : keys) {
        for (const bool up : {false, true}) {
            KeyboardRecord record;
            record.type = INPUT_KEYBOARD;
            if (key.isVirtual) {
                record.wVk = key.value;
                record.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            } else {
                // A Unicode key carries its unit in wScan and leaves wVk at its default; U(0x4E2D)
                // gives flags 4, then 6.
                record.wScan = key.value;
                record.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
            }
            records.push_back(record);
        }
    }
    return records;
}

inline std::u16string Decode(const Bytes& block, EncodingIndex encoding,
                             RecordingKeyboardInjector& injector, bool keyboardOutput,
                             std::uint32_t ansiCodePage = 65001) {
    return DecodeReceivedBlock(block.data(), block.size(), encoding, keyboardOutput,
                               {injector, ansiCodePage});
}

// What a connection's blocks give, cut at the borders, a character kept
// across them and the close included.
struct Received {
    std::u16string units;
    std::vector<KeyboardRecord> records;
};

// Borders must ascend and stay within the text, or end - start wraps around. For 4 bytes, borders
// 1 and 3 give blocks of 1, 2 and 1 bytes; a repeated border gives an empty block.
inline Received ReceiveInBlocks(const Bytes& text, const std::vector<std::size_t>& borders,
                                EncodingIndex encoding) {
    RecordingKeyboardInjector injector;
    const KeyboardOutput keyboard{injector, 65001};
    // Lives outside the loop so that a character begun in one block can be finished in the next.
    CutCharacter cut;
    Received received;
    std::size_t start = 0;
    for (std::size_t end : borders) {
        received.units +=
            DecodeReceivedBlock(cut, text.data() + start, end - start, encoding, true, keyboard);
        start = end;
    }
    received.units += DecodeReceivedBlock(cut, text.data() + start, text.size() - start, encoding,
                                          true, keyboard);
    // Must follow the last block, and come before the records are copied, so that the keys of an
    // unfinished character are included.
    received.units += DecodeCutCharacter(cut, true, keyboard);
    received.records = injector.records;
    return received;
}
