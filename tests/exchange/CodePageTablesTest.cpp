/*
 * Checks the code page tables in both directions, bytes to UTF-16 units and units to bytes. A few
 * fixed mappings are compared first and need no data on disk. The parameterized tests then parse a
 * bestfit text file into maps and compare the decoder and ConvertToCodePage with it exhaustively,
 * once per code page. Where that file is absent they are skipped, so only the fixed mappings guard
 * the tables there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/CodePages.h"
#include "exchange/ConvertToCodePage.h"

namespace {

// Known mappings, checked with or without the published files at hand.
TEST(CodePageTables, MapTheBytesTheOlderTablesLeaveUndefined) {
    struct Case {
        std::uint32_t codePage;
        std::uint8_t b;
        char16_t unit;
    };
    // Bytes without a character of their own still decode to a unit: 0x81 on 1252 gives the
    // control U+0081, and 0xFF on 936 gives the private-use U+F8F5.
    const Case cases[] = {
        {874, 0xA1, 0x0E01},  {874, 0x81, 0x0081},  {874, 0xDB, 0xF8C1},  {874, 0xFF, 0xF8C8},
        {1252, 0x80, 0x20AC}, {1252, 0x81, 0x0081}, {1252, 0x8D, 0x008D}, {1252, 0x9D, 0x009D},
        {936, 0x80, 0x20AC},  {936, 0xFF, 0xF8F5},  {932, 0xB1, 0xFF71},  {932, 0x80, 0x0080},
        {932, 0xA0, 0xF8F0},  {932, 0xFD, 0xF8F1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeCodePageByte(c.b, c.codePage), c.unit) << c.codePage << " " << int(c.b);
    }
    // The first two pairs are 中 and 日; F0 40 on 932 is the first user-defined character, at the
    // start of the private use area.
    EXPECT_EQ(DecodeCodePagePair(kCodePage936, 0xD6, 0xD0), 0x4E2D);
    EXPECT_EQ(DecodeCodePagePair(kCodePage932, 0x93, 0xFA), 0x65E5);
    EXPECT_EQ(DecodeCodePagePair(kCodePage932, 0xF0, 0x40), 0xE000);
}

// The decoder looks a lead byte and the byte after it up as a pair whichever
// that byte is, and takes both only when the second is a trail byte: a lead
// byte followed by any other byte must give the default unit, as a lead byte
// alone does.
TEST(CodePageTables, LeadBeforeNoTrailByteGivesTheDefaultUnit) {
    const struct {
        const CodePageTable& table;
        std::uint8_t lastTrail;
    } pages[] = {{kCodePage936, 0xFE}, {kCodePage932, 0xFC}};
    for (const auto& page : pages) {
        // The range is the same for both pages, so on 932 it also takes in bytes that are no lead,
        // such as the katakana 0xB1; those must give the default unit too.
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int b = 0; b < 256; ++b) {
                // Skips the trail bytes, whose result depends on the pair. On 932, 0x3F, 0x7F and
                // 0xFD are therefore checked, while 0x40 and 0xFC are not.
                if (b >= 0x40 && b != 0x7F && b <= page.lastTrail) {
                    continue;
                }
                ASSERT_EQ(DecodeCodePagePair(page.table, std::uint8_t(lead), std::uint8_t(b)),
                          page.table.defaultUnit)
                    << page.table.codePage << " " << lead << " " << b;
            }
        }
    }
}

// One bestfitNNN.txt file, read as the generator reads it.
struct BestFit {
    char16_t defaultUnit = 0;
    std::map<int, char16_t> single;
    std::map<int, std::map<int, char16_t>> pairs;  // lead -> trail -> unit
    // Holds one or two bytes as a number, the lead in the high half: 0xD6D0 stands for D6 D0, and
    // 0x80 for a single byte.
    std::map<char16_t, std::uint16_t> wide;
};

// Splits each line into fields at white space, which also drops a carriage return left by the
// binary read. Lines that are blank or hold only a comment yield no record, so the counts in the
// file can be used to step through the records.
std::vector<std::vector<std::string>> ReadRecords(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::vector<std::string>> records;
    std::string line;
    while (std::getline(file, line)) {
        // Without a semicolon find returns npos, and substr then keeps the whole line.
        std::istringstream fields(line.substr(0, line.find(';')));
        std::vector<std::string> record;
        for (std::string field; fields >> field;) {
            record.push_back(field);
        }
        if (!record.empty()) {
            records.push_back(record);
        }
        if (!record.empty() && record[0] == "ENDCODEPAGE") {
            break;
        }
    }
    return records;
}

// Walks the records with one index that the nested loops share. Each header states how many
// records follow it, and the parser relies on those counts, as nothing else tells it where a table
// ends. Records with other names are passed over.
BestFit ParseBestFit(const std::filesystem::path& path) {
    const auto records = ReadRecords(path);
    BestFit table;
    // Base 0 lets the prefix decide, so "0x81" is read as hexadecimal and "129" as decimal, both
    // giving 129.
    auto number = [](const std::string& text) { return std::stoi(text, nullptr, 0); };
    std::size_t i = 0;
    while (i < records.size()) {
        const auto& record = records[i++];
        if (record[0] == "CPINFO") {
            table.defaultUnit = char16_t(number(record[3]));
        } else if (record[0] == "MBTABLE") {
            for (int k = number(record[1]); k > 0; --k, ++i) {
                table.single[number(records[i][0])] = char16_t(number(records[i][1]));
            }
        } else if (record[0] == "DBCSRANGE") {
            for (int range = number(record[1]); range > 0; --range) {
                const int first = number(records[i][0]);
                const int last = number(records[i][1]);
                ++i;
                // A range is followed by one table for each of its lead bytes, in order and
                // without naming the lead: 0x81 to 0x9F means 31 tables.
                for (int lead = first; lead <= last; ++lead) {
                    // The loop's start consumes the table's own header, whose second field is the
                    // number of trail bytes listed.
                    for (int k = number(records[i++][1]); k > 0; --k, ++i) {
                        table.pairs[lead][number(records[i][0])] = char16_t(number(records[i][1]));
                    }
                }
            }
        } else if (record[0] == "WCTABLE") {
            for (int k = number(record[1]); k > 0; --k, ++i) {
                table.wide[char16_t(number(records[i][0]))] = std::uint16_t(number(records[i][1]));
            }
        }
    }
    return table;
}

class AgainstPublishedFiles : public testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        const auto folder = std::filesystem::path(ULVEX_SOURCE_DIR) / ".." / "shared" / "codepages";
        const auto path = folder / ("bestfit" + std::to_string(GetParam()) + ".txt");
        if (!std::filesystem::exists(path)) {
            // A skip in SetUp also keeps the test body from running, so the bodies can count on a
            // parsed file.
            GTEST_SKIP() << path << " is not present";
        }
        file = ParseBestFit(path);
        // Stops a file that parsed to nothing here, before its empty maps are taken as the
        // expected values.
        ASSERT_FALSE(file.single.empty());
        ASSERT_FALSE(file.wide.empty());
    }

    BestFit file;
};

TEST_P(AgainstPublishedFiles, EveryByteAndPairDecodesAsPublished) {
    const CodePageTable& table = *FindCodePageTable(GetParam());
    EXPECT_EQ(table.defaultUnit, file.defaultUnit);
    for (int b = 0; b < 256; ++b) {
        const bool lead = file.pairs.count(b) != 0;
        // A lead byte alone is expected to give the default unit, whatever the single-byte table
        // says of it. For other bytes, at() throws if the file lacks an entry, which fails the
        // test.
        const char16_t expected = lead ? file.defaultUnit : file.single.at(b);
        EXPECT_EQ(DecodeCodePageByte(std::uint8_t(b), GetParam()), expected) << b;
        // Bytes that are no lead are paired as well, so on 874 and 1252, which have no pairs, all
        // 65536 combinations must give the default unit.
        for (int trail = 0; trail < 256; ++trail) {
            char16_t pair = file.defaultUnit;
            // Both keys are looked up with count first, because operator[] on a map would insert
            // the missing ones.
            if (lead && file.pairs[b].count(trail)) {
                pair = file.pairs[b][trail];
            }
            ASSERT_EQ(DecodeCodePagePair(table, std::uint8_t(b), std::uint8_t(trail)), pair)
                << b << " " << trail;
        }
    }
}

// The decoder takes the byte after a lead byte only when it is a trail byte,
// 0x40 to 0x7E or 0x80 to 0xFE (936) or 0xFC (932): no pair the code page
// defines may have any other.
TEST_P(AgainstPublishedFiles, EveryPairHasATrailByte) {
    const int lastTrail = GetParam() == 936 ? 0xFE : 0xFC;
    // With no pairs in the file, as for a single-byte page, this loop has nothing to check and the
    // test passes.
    for (const auto& [lead, trails] : file.pairs) {
        for (const auto& [trail, unit] : trails) {
            EXPECT_TRUE(trail >= 0x40 && trail != 0x7F && trail <= lastTrail)
                << GetParam() << " " << lead << " " << trail;
        }
    }
}

TEST_P(AgainstPublishedFiles, EveryUnitEncodesAsPublished) {
    // The counter is wider than a unit so that it can pass 0xFFFF and end the loop; a char16_t
    // would wrap to 0.
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        // A unit the file does not list, which can include a lone surrogate, must come out as a
        // question mark.
        std::string expected = "?";
        if (const auto found = file.wide.find(char16_t(u)); found != file.wide.end()) {
            expected.clear();
            if (found->second > 0xFF) {
                expected += char(found->second >> 8);
            }
            expected += char(found->second & 0xFF);
        }
        ASSERT_EQ(ConvertToCodePage(std::u16string(1, char16_t(u)), GetParam()), expected) << u;
    }
}

// Each code page runs the three tests above, twelve in all, and needs a table that
// FindCodePageTable can find, since its result is dereferenced unchecked.
INSTANTIATE_TEST_SUITE_P(CodePages, AgainstPublishedFiles, testing::Values(874, 932, 936, 1252));

}  // namespace
