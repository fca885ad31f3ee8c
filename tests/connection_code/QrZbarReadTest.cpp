// An independent reader decodes our symbols to exactly the bytes encoded.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZbarReader.h"
#include "connection_code/QrEncoder.h"

namespace {

std::string Repeat(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// Every byte value but the terminating zero, in turn.
std::string AllByteValues(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        // Runs from 1 to 255 and starts again. 2331 bytes make nine full rounds and 36 bytes more,
        // and zero is left out because it would end the C string given to Encode.
        text += static_cast<char>(1 + i % 255);
    }
    return text;
}

struct ReadCase {
    const char* name;
    std::string text;
    // Pins how compactly the text is packed: a poorer choice of segments could still read back
    // correctly but need a larger symbol.
    int version;
};

TEST(QrZbarRead, DecodesToTheEncodedBytes) {
    // Kanji pairs from both ranges and at their limits.
    const std::string kanji =
        "\x93\xFA\x96\x7B\x8C\xEA\x81\x40\x9F\xFC\xE0\x40\xEB\xBF\x81\xFF\x88\x9F\xE0\xFF";
    const std::string mixed =
        "Lot 2024-000123 / QTY 42 / \x93\xFA\x96\x7B\x8C\xEA / scanned 10:42:07; ";
    const ReadCase cases[] = {
        {"numeric", "01234567", 1},
        {"alphanumeric", "HELLO WORLD", 1},
        {"connection text", "**192.168.1.100*8080*", 2},
        {"byte", "scanner-7@lab.example", 2},
        {"Kanji", Repeat(kanji, 7), 7},
        {"byte, alphanumeric and Kanji", Repeat(mixed, 4), 10},
        {"alphanumeric and numeric", Repeat("ORDER 12345678901234567890 ", 62), 27},
        {"every byte value", AllByteValues(2331), 40},
        {"5596 digits", Repeat("0123456789", 560).substr(0, 5596), 40},
        {"1435 Kanji", Repeat("\x93\xFA", 1435), 40},
    };
    // One record encodes all cases in turn, from small symbols up to version 40.
    auto encoder = std::make_unique<QrEncoder>();
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(encoder->Encode(c.text.c_str()), 1);
        EXPECT_EQ(encoder->version, c.version);
        const std::optional<std::string> read = ReadWithZbar(*encoder);
        ASSERT_TRUE(read.has_value()) << "zbar found no symbol";
        // Compares raw bytes, so Kanji must come back in Shift JIS and not converted to another
        // encoding.
        EXPECT_EQ(*read, c.text);
    }
}

}  // namespace
