#include "terminals/prsk05/CsobTotals.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// All lines of a totals text, as the turnover report builds them.
std::string report(std::string text) {
    std::string lines;
    for (TotalsRecord record = parseTotalsRecord(text); record.found;
         record = parseTotalsRecord(text)) {
        lines += totalsLine(record);
    }
    return lines;
}

TEST(CsobTotals, EntriesBecomeDebetKreditLines) {
    EXPECT_EQ(report("A:1,250,0,0;B:2,-300,1,500;"),
              "A  debet: 1   2.50 ,   kredit: 0   0.00\r\n"
              "B  debet: 2   -3.00 ,   kredit: 1   5.00\r\n");
}

TEST(CsobTotals, TakesOneEntryOffTheFront) {
    std::string text = "VISA:3,1000,1,200;MC:0,0,0,0;";
    const TotalsRecord first = parseTotalsRecord(text);
    EXPECT_TRUE(first.found);
    EXPECT_EQ(first.name, "VISA");
    EXPECT_EQ(first.debetCount, 3);
    EXPECT_EQ(first.debetAmount, 1000);
    EXPECT_EQ(first.kreditCount, 1);
    EXPECT_EQ(first.kreditAmount, 200);
    EXPECT_EQ(text, "MC:0,0,0,0;");
}

TEST(CsobTotals, MalformedTexts) {
    const struct {
        const char* text;
        const char* lines;
    } cases[] = {
        {"", ""},
        {"no colon at all;", ""},
        // No ',' in the rest: the first three numbers read "0", the fourth is before the ';'.
        {"A:7;", "A  debet: 0   0.00 ,   kredit: 0   0.07\r\n"},
        // Not numbers, and an empty name.
        {":x,1y,,z;", "  debet: 0   0.00 ,   kredit: 0   0.00\r\n"},
        // A separator missing in one entry is taken from the next one, which is swallowed.
        {"A:1,2;B:3,4,5,6;", "A  debet: 1   0.00 ,   kredit: 4   0.00\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(report(c.text), c.lines);
    }

    std::string text = "no colon";
    EXPECT_FALSE(parseTotalsRecord(text).found);
    EXPECT_EQ(text, "no colon");
}

} // namespace
