/*
 * Pins down how dates, amounts and 8-bit text are converted, mostly through tables of an input and
 * its exact result. Unreadable dates fall back to the time of a clock passed in, which the tests
 * replace with a fixed one. Amounts are read leniently by one pair of functions and strictly by
 * another, and both pairs are run over the same texts where they differ. Printing and reading
 * amounts must not depend on the user's locale.
 */
#include "common/Conversions.h"

#include "platform/ConvertError.h"
#include "support/CommaLocale.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Omitted time parts are zero, so at(2025, 3, 5) is midnight of that day.
DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return DateTime::fromParts({y, mo, d, h, mi, s, ms}).value();
}

TEST(TextToDateTime, ReadsTheFieldsOfEachKindOrGivesTheCurrentTime) {
    // The fixed time is one that no text below spells out, so a fallback to the clock cannot be
    // mistaken for a parsed value.
    const FakeClock clock(at(2030, 7, 1, 8, 9, 10, 500));
    const DateTime now = clock.now();
    // `kind` is a plain int so that the table can also hold numbers without a named constant, such
    // as 5, which reads like DT_YYYYMMDD, and 9, 99 and -1, which give the current time. A last
    // field may be cut short: "14253" is 14:25:03. A time without a date lands on 1 January 2023.
    struct Case {
        int kind;
        std::string text;
        DateTime expected;
    } cases[] = {
        {DT_DDMMYYYY, "05032025", at(2025, 3, 5)},
        {DT_DDMMYYYY, "0503202", at(202, 3, 5)}, // the text ends inside the year
        {DT_DDMMYYYY, "0503", now},              // the year field is missing
        {DT_DDMMYYYY, "31042025", now},          // 31 April
        {DT_DDMMYYYY, "0a032025", now},
        {DT_DDMMYYYY, " 5032025", now},
        {DT_DDMMYYYY, "", now},
        {DT_HHMMSS, "142530", at(2023, 1, 1, 14, 25, 30)},
        {DT_HHMMSS, "14253", at(2023, 1, 1, 14, 25, 3)},
        {DT_HHMMSS, "246000", now},
        {DT_DD_MM_YYYY, "05.03.2025", at(2025, 3, 5)},
        {DT_YYYYMMDDHHMMSS, "20250305142530", at(2025, 3, 5, 14, 25, 30)},
        {DT_YYYYMMDDHHMMSS, "2025030514", now}, // the minute starts at the end of the text
        {DT_YYMMDD, "250131", at(25, 1, 31)},   // no century is added
        {DT_YYMMDD, "000131", now},             // year 0
        {5, "20250305", at(2025, 3, 5)},
        {DT_YYYYMMDD, "20250305", at(2025, 3, 5)},
        {DT_YYYYMMDD, "2025030", now}, // day 0
        {DT_ISO8601, "2025-03-05T14:25:30", at(2025, 3, 5, 14, 25, 30)},
        {DT_ISO8601, "2025x03y05 14.25.30+01:00", at(2025, 3, 5, 14, 25, 30)},
        {DT_ISO8601, "2025-03-05", now},
        {DT_NOW, "05.03.2025 14:25:30", now},
        {9, "20250305", now},
        {99, "20250305", now},
        {-1, "20250305", now},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textToDateTime(static_cast<DateTextKind>(c.kind), c.text, clock), c.expected)
            << "kind " << c.kind << " text '" << c.text << "'";
    }
}

TEST(DateTimeToText, WritesEachKindsLayout) {
    const DateTime value = at(2025, 3, 5, 14, 25, 30, 400);
    // Writing is not the reverse of reading for every kind. DT_ISO8601 is written in the day-first
    // layout of DT_NOW, which differs from the year-first text it reads, and DT_DD_MM_YYYY is
    // written with underscores.
    struct Case {
        int kind;
        const char* expected;
    } cases[] = {
        {DT_DDMMYYYY, "05032025"},
        {DT_HHMMSS, "142530"},
        {DT_DD_MM_YYYY, "05_03_2025"},
        {DT_YYYYMMDDHHMMSS, "20250305142530"},
        {DT_YYMMDD, "250305"},
        {5, "20250305"},
        {DT_YYYYMMDD, "20250305"},
        {DT_NOW, "05.03.2025 14:25:30"},
        {DT_ISO8601, "05.03.2025 14:25:30"},
        {99, "05.03.2025 14:25:30"},
        {-1, "05.03.2025 14:25:30"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateTimeToText(static_cast<DateTextKind>(c.kind), value), c.expected)
            << "kind " << c.kind;
    }
    EXPECT_EQ(logTimestamp(value), "2025.03.05 14:25:30");
}

TEST(DateTimeToText, RoundsToTheMillisecondBeforeWriting) {
    // A hair before midnight is midnight of the next day, never second 60 or a truncated 59.
    const DateTime almostMidnight(at(2025, 12, 31).value() + 86'399'999.6 / 86'400'000.0);
    EXPECT_EQ(dateTimeToText(DT_NOW, almostMidnight), "01.01.2026 00:00:00");
    EXPECT_EQ(logTimestamp(almostMidnight), "2026.01.01 00:00:00");
}

TEST(DateTimeToText, ValuesNoCalendarHoldsPrintAsTheEpoch) {
    // Converting such a double to an integer day count is undefined in C++, so these values have
    // to be caught before any calendar arithmetic.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_EQ(dateTimeToText(DT_NOW, DateTime(bad)), "30.12.1899 00:00:00") << bad;
    }
    // The year is padded to four digits, so 202 is written as 0202.
    EXPECT_EQ(dateTimeToText(DT_YYYYMMDD, at(202, 3, 5)), "02020305");
}

TEST(TextToDouble, KeepsDigitsTheFirstSeparatorAndALeadingMinus) {
    // Characters that are not kept are skipped and do not end the number: "1E3" keeps 1 and 3 and
    // gives 13. In "1.234,56" the point is kept and the comma dropped, giving 1.23456, so
    // thousands separators are not recognized. A minus counts while nothing has been kept, hence
    // "--5" is -5 and "5-" is 5.
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"12,50", 12.5},
        {"12.50", 12.5},
        {"1.234,56", 1.23456}, // the first separator is the decimal point
        {"12 345,60 EUR", 12345.6},
        {"--5", -5.0},
        {"5-", 5.0},
        {"EUR -5", -5.0}, // nothing was kept before the minus
        {"1E3", 13.0},
        {",5", 0.5},
        {"5,", 5.0},
        {"-0,25", -0.25},
        {"abc", 0.0},
        {"", 0.0},
        {"-", 0.0},
        {".", 0.0},
        {"-,", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(textToDouble(QString::fromLatin1(c.text)), c.expected) << c.text;
        EXPECT_DOUBLE_EQ(stringToDouble(c.text), c.expected) << c.text;
    }
}

TEST(TextToDouble, EightBitTextEndsAtItsFirstZeroByte) {
    // The literal is split because "\034" would be read as one octal escape. The length 5 is
    // passed since the constructor would otherwise stop at the zero byte itself.
    EXPECT_DOUBLE_EQ(stringToDouble(std::string("12\0"
                                                "34",
                                                5)),
                     12.0);
    // Windows-1250 letters around an amount are dropped like any other character.
    EXPECT_DOUBLE_EQ(stringToDouble("Suma: 12,50 \x80 (\xE8iastka)"), 12.5);
    EXPECT_DOUBLE_EQ(textToDouble(QString::fromUtf8("Suma: 12,50 € (čiastka)")), 12.5);
}

TEST(FormatAmount, PrintsTwoDecimalsAndZeroBelowOneThousandth) {
    // Below 0.001 in size the result is "0.00" without a sign, so -0.0009 loses its minus, while
    // -0.004 is formatted normally and keeps it as "-0.00". 0.005 gives "0.01" because the nearest
    // double lies slightly above it.
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {0.0004, "0.00"}, {-0.0009, "0.00"}, {0.001, "0.00"}, {-0.004, "-0.00"},
        {12.5, "12.50"},  {-3.0, "-3.00"},   {0.005, "0.01"}, {1234567.891, "1234567.89"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatAmount("%0.2f", c.value), c.expected) << c.value;
    }
    // The threshold holds whatever the format asks for.
    EXPECT_EQ(formatAmount("%0.4f", 0.0005), "0.00");
    EXPECT_EQ(formatAmount("%0.4f", 0.0015), "0.0015");
}

TEST(FormatAmount, LongTextsAreNotCut) {
    // 2^200 is exact in a double and prints with 61 digits.
    EXPECT_EQ(formatAmount("%0.2f", std::ldexp(1.0, 200)),
              "1606938044258990275541962092341162602522202993782792835301376.00");
}

TEST(FormatAmount, RefusesAFormatThatDoesNotPrintOneDouble) {
    // With a single double as argument, these formats would print no amount, read arguments that
    // were not passed or, with "%n", write through a pointer.
    for (const char* format : {"%d", "%s", "%0.2f %0.2f", "", "EUR", "%*f", "%n"}) {
        EXPECT_THROW(formatAmount(format, 1.0), std::invalid_argument) << format;
    }
    // "%%" prints a percent sign and takes no argument, so this still counts as one conversion.
    EXPECT_EQ(formatAmount("%% %0.2f EUR", 2.0), "% 2.00 EUR");
}

TEST(NumbersInTheUsersLocale, StayInTheCLocale) {
    CommaLocale comma;
    // Without this check the test would pass for no reason on a machine where the comma locale
    // could not be set.
    ASSERT_TRUE(comma.active()) << comma.error();
    EXPECT_EQ(formatAmount("%0.2f", 1234.5), "1234.50");
    EXPECT_DOUBLE_EQ(textToDouble(QStringLiteral("12.50")), 12.5);
    EXPECT_DOUBLE_EQ(stringToDouble("1.234,56"), 1.23456);
}

TEST(Utf8ToAnsi, ConvertsUpToTheFirstZeroByte) {
    // The expected literal is split because a hex escape takes in every hex digit that follows,
    // and the "a" of "aj" is one.
    EXPECT_EQ(utf8ToAnsi("Čaj za 2 €"), "\xC8"
                                        "aj za 2 \x80");
    EXPECT_EQ(utf8ToAnsi(std::string("ab\0cd", 5)), "ab");
    // The three bytes form one character that Windows-1250 lacks, so one question mark replaces
    // them, not three.
    EXPECT_EQ(utf8ToAnsi("x\xE6\x97\xA5y"), "x?y");
}

// With ";;" to ";" the search goes on at the inserted text: ";;;;" becomes ";;;", then ";;", then
// ";". When the replacement contains the pattern, as with "a" to "ba", the inserted text must not
// be matched again, or the loop would not end.
TEST(ReplaceAll, ResumesAtTheInsertedText) {
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a;;;b", ";;", ";", "a;b"}, {";;;;", ";;", ";", ";"}, // runs collapse
        {"a;b", ";;", ";", "a;b"},   {"a\r\n\r\nb", "\r\n\r\n", "\r\n", "a\r\nb"},
        {"xx", "x", "", ""},         {"abc", "", "x", "abc"}, // an empty pattern changes nothing
        {"aXa", "a", "ba", "baXba"}, // the replacement holds the pattern: no endless loop
        {"aa", "a", "aa", "aaaa"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaceAll(c.text, c.pattern, c.replacement), c.expected)
            << c.text << " / " << c.pattern;
    }
}

TEST(CheckedAmounts, ANumberThatIsNoneRaisesInsteadOfReadingZero) {
    // Text from which nothing is kept, such as "" or "abc", is still a valid zero for the strict
    // readers. They object when something was kept but forms no number.
    const struct {
        const char* text;
        double value;
    } readable[] = {
        {"12,50", 12.5}, {"-3.20 EUR", -3.2}, {"", 0}, {"abc", 0}, {"5.", 5}, {"-.5", -0.5},
    };
    for (const auto& c : readable) {
        EXPECT_EQ(checkedStringToDouble(c.text), c.value) << c.text;
        EXPECT_EQ(checkedTextToDouble(QString::fromLatin1(c.text)), c.value) << c.text;
    }
    // A sign or separator without digits is no number, and 400 nines exceed the largest double,
    // about 1.8e308. The lenient reader turns both into 0, which a caller cannot tell from a real
    // zero.
    for (const std::string& text :
         {std::string("-"), std::string(","), std::string("-."), std::string(400, '9')}) {
        EXPECT_THROW(checkedStringToDouble(text), EConvertError) << text;
        EXPECT_THROW(checkedTextToDouble(QString::fromStdString(text)), EConvertError) << text;
        EXPECT_EQ(stringToDouble(text), 0.0) << "the unchecked reader keeps its 0";
    }
}

} // namespace
