/*
 * Holds the optional-returning reader and the throwing one to the same table of texts, then checks
 * the unsigned reader at its limits and the wording of the error.
 */
#include "platform/StrictInteger.h"

#include "platform/ConvertError.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(StrictInteger, OneRuleForEveryReader) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"+1", 1},
        {"-1", -1},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1.0", std::nullopt},
        {"1x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseStrictInt32(c.text), c.value);
        if (c.value) {
            EXPECT_EQ(strictInt32(c.text), *c.value);
        } else {
            EXPECT_THROW(strictInt32(c.text), EConvertError);
        }
    }
    // 4294967295 is 2^32 - 1, the most that 32 bits hold; one more must be refused, not wrapped to
    // 0, and -1 must not wrap to 4294967295.
    EXPECT_EQ(strictUInt32("4294967295"), 4294967295u);
    EXPECT_EQ(strictUInt32("+0"), 0u);
    EXPECT_THROW(strictUInt32("-1"), EConvertError);
    EXPECT_THROW(strictUInt32("4294967296"), EConvertError);
    // The "1x" row of the table already proves that this text throws, so only the message matters
    // here.
    try {
        strictInt32("1x");
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("'1x' is not a valid integer value"));
    }
}

} // namespace
