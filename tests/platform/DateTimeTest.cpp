/*
 * Checks the conversion between calendar parts and a day count that starts at 30 December 1899, in
 * both directions, together with the refusal of impossible dates and the rounding to milliseconds.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTime, KnownValuesOfTheDayCount) {
    struct Case {
        DateTimeParts parts;
        double value;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
        {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
        {{2025, 3, 5, 18, 0, 0, 0}, 45721.75},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
    };
    // Before day zero the fraction still counts forward: -1.25 is day -1, 29 December, plus a
    // quarter day, so 06:00.
    for (const auto& c : cases) {
        auto value = DateTime::fromParts(c.parts);
        ASSERT_TRUE(value) << c.value;
        EXPECT_DOUBLE_EQ(value->value(), c.value);
        DateTimeParts back = DateTime(c.value).parts();
        EXPECT_EQ(back.year, c.parts.year);
        EXPECT_EQ(back.month, c.parts.month);
        EXPECT_EQ(back.day, c.parts.day);
        EXPECT_EQ(back.hour, c.parts.hour);
    }
}

TEST(DateTime, ImpossibleDatesAreRefused) {
    // The month, the day, the year, the hour and the minute are each out of range once; 29
    // February fails in 2023 and passes in 2024.
    for (const DateTimeParts& p :
         {DateTimeParts{2025, 13, 1}, DateTimeParts{2025, 4, 31}, DateTimeParts{2023, 2, 29},
          DateTimeParts{0, 1, 1}, DateTimeParts{2025, 1, 1, 24},
          DateTimeParts{2025, 1, 1, 0, 60}}) {
        EXPECT_FALSE(DateTime::fromParts(p)) << p.year << "-" << p.month << "-" << p.day;
    }
    EXPECT_TRUE(DateTime::fromParts({2024, 2, 29}));
}

TEST(DateTime, PartsRoundToTheMillisecond) {
    // 23:59:59.9996 rounds up into the next day instead of printing second 60.
    auto p = DateTime(45721.0 + (86'399'999.6 / 86'400'000.0)).parts();
    EXPECT_EQ(p.day, 6);
    EXPECT_EQ(p.hour, 0);
    EXPECT_EQ(p.second, 0);
    // The fraction of a day is seldom exact in a double, so cutting off instead of rounding could
    // return 122.
    auto q = DateTime::fromParts({2025, 3, 5, 14, 25, 30, 123})->parts();
    EXPECT_EQ(q.second, 30);
    EXPECT_EQ(q.msec, 123);
}

} // namespace
