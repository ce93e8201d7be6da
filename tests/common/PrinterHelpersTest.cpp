/*
 * Checks the conversions between numbers and text, from doubles and code page 852 bytes to
 * integers and doubles read from loosely typed input. They differ in how they treat bad input:
 * formatDouble throws std::invalid_argument for a format such as "%s", digitsToInt raises
 * EConvertError, and strToFloatWithSeparator quietly answers 0. The two that handle a decimal
 * separator are called again under a comma locale, because their result must not depend on the
 * locale in force.
 */
#include "common/PrinterHelpers.h"

#include "platform/ConvertError.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace {

TEST(FormatDouble, PrintsWithAPointAndNoThreshold) {
    EXPECT_EQ(formatDouble(1234.5, "%0.2f"), "1234.50");
    EXPECT_EQ(formatDouble(-3.0, "%0.2f"), "-3.00");
    EXPECT_EQ(formatDouble(0.5, "%0.2f"), "0.50");
    // Rounding to two places leaves zero, but the sign survives as in printf.
    EXPECT_EQ(formatDouble(-0.0009, "%0.2f"), "-0.00");
    EXPECT_THROW(formatDouble(1.0, "%s"), std::invalid_argument);
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << comma.error();
    EXPECT_EQ(formatDouble(1234.5, "%0.2f"), "1234.50");
}

TEST(ToCodePage852, ConvertsSlovakLettersAndKeepsControlBytes) {
    EXPECT_EQ(toCodePage852(""), "");
    // "čá" in Windows-1250 and in 852.
    EXPECT_EQ(toCodePage852("\xE8\xE1"), "\x9F\xA0");
    // The length 5 keeps the embedded zero byte, which would otherwise end the string after "a".
    // The literal is split because "a" is a hex digit and would be read as part of the \x1B
    // escape.
    const std::string controls("\x1B"
                               "a\0\r\n",
                               5);
    EXPECT_EQ(toCodePage852(controls), controls);
}

TEST(KeepDigits, KeepsDigitsAndMinusInTheirOrder) {
    EXPECT_EQ(keepDigits(QStringLiteral("a1 2+3-4x")), QStringLiteral("123-4"));
    EXPECT_EQ(keepDigits(QStringLiteral("abc")), QString());
}

TEST(DigitsToInt, JoinsTheKeptDigitsAndRaisesWhereTheyFormNoNumber) {
    // Text without digits or a minus reads as 0 and raises nothing, and both ends of the int range
    // still fit.
    struct Case {
        const char* text;
        int expected;
    } reads[] = {
        {"1 000", 1000},         {"port: 8883", 8883},     {"-12", -12}, {"x-7y", -7}, {"007", 7},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}, {"abc", 0},   {"", 0},      {"+ .", 0},
    };
    for (const Case& c : reads) {
        EXPECT_EQ(digitsToInt(QString::fromLatin1(c.text)), c.expected) << c.text;
    }
    // Kept characters that are no signed 32-bit number: the conversion error, naming them.
    struct Bad {
        const char* text;
        const char* kept;
    } raises[] = {
        {"-", "-"},
        {"a - b", "-"},
        {"12-3", "12-3"},
        {"--1", "--1"},
        {"-1-", "-1-"},
        {"2147483648", "2147483648"},
        {"-2147483649", "-2147483649"},
        {"3000000000", "3000000000"},
        {"3 000 000 000", "3000000000"},
        {"99999999999999999999999", "99999999999999999999999"},
    };
    for (const Bad& c : raises) {
        try {
            const int value = digitsToInt(QString::fromLatin1(c.text));
            ADD_FAILURE() << c.text << " read as " << value;
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("'%1' is not a valid integer value").arg(c.kept))
                << c.text;
        }
    }
}

TEST(StrToFloatWithSeparator, ReadsOneWholeNumberWithTheGivenSeparator) {
    // The whole text must be one number: "1.2.3" gives 0, not 1.2, and "1e" gives 0, not 1. Blanks
    // around the number are accepted, blanks inside it are not.
    struct Case {
        const char* text;
        char separator;
        double expected;
    } cases[] = {
        {"12.5", '.', 12.5},   {" 12.5 ", '.', 12.5}, {"-1.25", '.', -1.25}, {"+2", '.', 2.0},
        {"1e3", '.', 1000.0},  {"2.5E-1", '.', 0.25}, {".5", '.', 0.5},      {"12,5", ',', 12.5},
        {"", '.', 0.0},        {"12,5", '.', 0.0},    {"12.5", ',', 0.0},    {"1.2.3", '.', 0.0},
        {"1 000.5", '.', 0.0}, {"abc", '.', 0.0},     {"--1", '.', 0.0},     {"+-1", '.', 0.0},
        {"1-", '.', 0.0},      {"1e", '.', 0.0},      {"inf", '.', 0.0},     {"nan", '.', 0.0},
        {"0x10", '.', 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(strToFloatWithSeparator(QString::fromLatin1(c.text), c.separator),
                         c.expected)
            << c.text << " with '" << c.separator << "'";
    }
    CommaLocale comma;
    ASSERT_TRUE(comma.active()) << comma.error();
    EXPECT_DOUBLE_EQ(strToFloatWithSeparator(QStringLiteral("12.5"), '.'), 12.5);
}

} // namespace
