/*
 * Checks the records that the typing functions send to an injector, one byte or unit at a time.
 * The first test fixes every field of the records, the second the character that a byte becomes in
 * each code page.
 */
#include <gtest/gtest.h>

#include <functional>

#include "exchange/KeyboardOutput.h"
#include "platform/doubles/RecordingKeyboardInjector.h"

namespace {

KeyboardRecord Record(std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
    KeyboardRecord record;
    record.type = INPUT_KEYBOARD;
    record.wVk = vk;
    record.wScan = scan;
    record.dwFlags = flags;
    return record;
}

// Gives the function under test a fresh injector and returns what it recorded, so nothing carries
// over between checks.
std::vector<KeyboardRecord> Typed(const std::function<void(KeyboardInjector&)>& type) {
    RecordingKeyboardInjector injector;
    type(injector);
    return injector.records;
}

// The exact records, every field, of the two kinds of key.
TEST(KeyboardOutput, VirtualAndUnicodeKeysAreDownThenUpRecords) {
    EXPECT_EQ(Typed([](KeyboardInjector& k) { TypeAsciiByte(k, 13); }),
              (std::vector{Record(13, 0, 0), Record(13, 0, KEYEVENTF_KEYUP)}));
    EXPECT_EQ(Typed([](KeyboardInjector& k) { TypeAnsiByte(k, 10, 936); }),
              (std::vector{Record(10, 0, 0), Record(10, 0, KEYEVENTF_KEYUP)}));
    // The flags are written as numbers to pin their values: 4 is KEYEVENTF_UNICODE, and 6 adds
    // KEYEVENTF_KEYUP, which is 2.
    EXPECT_EQ(Typed([](KeyboardInjector& k) { TypeUnicodeUnit(k, 0x4E2D); }),
              (std::vector{Record(0, 0x4E2D, 4), Record(0, 0x4E2D, 6)}));
    EXPECT_EQ(Typed([](KeyboardInjector& k) { TypeAsciiByte(k, 0xE9); }),
              (std::vector{Record(0, 0xE9, 4), Record(0, 0xE9, 6)}));
    // Here CR stays a character, unlike in TypeAsciiByte and TypeAnsiByte, which make CR or LF a
    // virtual key.
    EXPECT_EQ(Typed([](KeyboardInjector& k) { TypeCodePageByte(k, 13, 1252); }),
              (std::vector{Record(0, 13, 4), Record(0, 13, 6)}));
}

TEST(KeyboardOutput, BytesAreTypedAsTheirCharacterInTheCodePage) {
    struct Case {
        std::uint8_t b;
        std::uint32_t codePage;
        char16_t ansi;          // TypeAnsiByte
        char16_t codePageUnit;  // TypeCodePageByte
    };
    // A byte that is no character alone gives its code page's substitute: U+FFFD in 65001, "?" in
    // 936 and U+30FB in 932. CR and LF are left out, since the two functions type them
    // differently.
    const Case cases[] = {
        {0x41, 65001, u'A', u'A'},    {0x80, 65001, 0xFFFD, 0xFFFD}, {0x80, 1252, 0x20AC, 0x20AC},
        {0x8D, 1252, 0x008D, 0x008D}, {0xA1, 874, 0x0E01, 0x0E01},   {0xFF, 874, 0xF8C8, 0xF8C8},
        {0x80, 936, 0x20AC, 0x20AC},  {0xD6, 936, u'?', u'?'},       {0xB1, 932, 0xFF71, 0xFF71},
        {0x93, 932, 0x30FB, 0x30FB},  {0x00, 1252, 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Typed([&](KeyboardInjector& k) { TypeAnsiByte(k, c.b, c.codePage); }),
                  (std::vector{Record(0, c.ansi, 4), Record(0, c.ansi, 6)}))
            << int(c.b) << " in " << c.codePage;
        EXPECT_EQ(Typed([&](KeyboardInjector& k) { TypeCodePageByte(k, c.b, c.codePage); }),
                  (std::vector{Record(0, c.codePageUnit, 4), Record(0, c.codePageUnit, 6)}))
            << int(c.b) << " in " << c.codePage;
    }
}

}  // namespace
