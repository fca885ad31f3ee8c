#include <gtest/gtest.h>

#include "exchange/ScanLogCsv.h"

namespace {

// 2026-12-15T02:31:07.125Z
constexpr std::int64_t kMoment = 1797301867125;

TEST(ScanLogCsv, TimeIsLocalWithItsOffset) {
    const struct {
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
    EXPECT_EQ(FormatScanLogTime({0, 0}), "1970-01-01T00:00:00.000+00:00");
}

TEST(ScanLogCsv, RowsQuoteOnlyWhereNeeded) {
    const struct {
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
    };
    const std::string device = ScanLogDeviceFields("127.0.0.1", 80);
    for (const auto& c : cases) {
        std::string row;
        AppendScanLogRow(row, "t", device, c.text);
        EXPECT_EQ(row, c.row);
    }
}

}  // namespace
