/*
 * Checks the scan log's CSV text by exact comparison: a moment is formatted as local time with its
 * offset, and a row is built from a time, prepared device fields and the scanned text. Both tests
 * walk a table of inputs and expected strings, sharing no state.
 */
#include <gtest/gtest.h>

#include "exchange/ScanLogCsv.h"

namespace {

// 2026-12-15T02:31:07.125Z
constexpr std::int64_t kMoment = 1797301867125;

TEST(ScanLogCsv, TimeIsLocalWithItsOffset) {
    const struct {
        // Seconds east of UTC, negative to the west: 5 * 3600 + 45 * 60 = 20700 shows as +05:45
        // and moves 02:31 to 08:16.
        std::int32_t offset;
        const char* shown;
    } cases[] = {
        {0, "2026-12-15T02:31:07.125+00:00"},
        {8 * 3600, "2026-12-15T10:31:07.125+08:00"},
        {5 * 3600 + 45 * 60, "2026-12-15T08:16:07.125+05:45"},
        {-(3 * 3600 + 30 * 60), "2026-12-14T23:01:07.125-03:30"},  // the day before
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatScanLogTime({kMoment, c.offset}), c.shown) << c.offset;
    }
    // Zero milliseconds still take three digits, and a zero offset is written +00:00, not Z.
    EXPECT_EQ(FormatScanLogTime({0, 0}), "1970-01-01T00:00:00.000+00:00");
}

TEST(ScanLogCsv, RowsQuoteOnlyWhereNeeded) {
    const struct {
        // UTF-16 in, UTF-8 out, so an unpaired surrogate becomes U+FFFD. A leading - or @ gets an
        // apostrophe, which goes inside the quotes if a comma or quote also calls for them; the =
        // inside a=b gets none.
        std::u16string text;
        std::string row;
    } cases[] = {
        {u"ABC123", "t,127.0.0.1,80,ABC123\r\n"},
        {u"", "t,127.0.0.1,80,\r\n"},
        {u"a,b", "t,127.0.0.1,80,\"a,b\"\r\n"},
        {u"say \"hi\"", "t,127.0.0.1,80,\"say \"\"hi\"\"\"\r\n"},
        {u"-5,\"x\"", "t,127.0.0.1,80,\"'-5,\"\"x\"\"\"\r\n"},
        {u"@a", "t,127.0.0.1,80,'@a\r\n"},
        {u"a=b", "t,127.0.0.1,80,a=b\r\n"},
        {u"扫描\U0001F600", "t,127.0.0.1,80,扫描\U0001F600\r\n"},
        {std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00),
         "t,127.0.0.1,80,a\uFFFDb\uFFFD\r\n"},
        // Longer texts, whose plain runs are copied several units at a time:
        // what needs more may come at any place in a run or across two.
        {u"4006381333931 LOT A23-0915", "t,127.0.0.1,80,4006381333931 LOT A23-0915\r\n"},
        {u"4006381333931,LOT", "t,127.0.0.1,80,\"4006381333931,LOT\"\r\n"},
        {u"0123456789\"abc", "t,127.0.0.1,80,\"0123456789\"\"abc\"\r\n"},
        {u"-ABCDEFGHIJKLMNOP,Q", "t,127.0.0.1,80,\"'-ABCDEFGHIJKLMNOP,Q\"\r\n"},
        {u"ABCDEFG扫描码12345678", "t,127.0.0.1,80,ABCDEFG扫描码12345678\r\n"},
        {u"ABCDEFG\U0001F600XYZ", "t,127.0.0.1,80,ABCDEFG\U0001F600XYZ\r\n"},
        {std::u16string(u"ABCDEFG") + char16_t(0xD800) + u"HIJKLMNOP",
         "t,127.0.0.1,80,ABCDEFG\uFFFDHIJKLMNOP\r\n"},
        {u"ABCDEFGHIJKLMNOPQRSTUVW\u00E9", "t,127.0.0.1,80,ABCDEFGHIJKLMNOPQRSTUVW\u00E9\r\n"},
    };
    const std::string device = ScanLogDeviceFields("127.0.0.1", 80);
    for (const auto& c : cases) {
        // Fresh for each case, since the call appends and earlier rows would otherwise stay in
        // front.
        std::string row;
        AppendScanLogRow(row, "t", device, c.text);
        EXPECT_EQ(row, c.row);
    }
}

}  // namespace
