/*
 * Runs one table of texts through parseStrictAmount and strictAmount; a refused text must come
 * back as an empty optional from the first and as an EConvertError from the second.
 */
#include "platform/StrictAmount.h"

#include "platform/ConvertError.h"

#include <gtest/gtest.h>

namespace {

TEST(StrictAmount, OnlyDigitsWithOnePointAreAnAmount) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"12.34", 12.34},
        {"0.00", 0.0},
        {"7", 7.0},
        {"-0.50", -0.5},
        {"000123.45", 123.45},
        {"", std::nullopt},
        {"ABC", std::nullopt},
        {"12,34", std::nullopt},
        {" 12.34", std::nullopt},
        {"12.34 ", std::nullopt},
        {"12.", std::nullopt},
        {".5", std::nullopt},
        {"-", std::nullopt},
        {"+1.00", std::nullopt},
        {"1e3", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12.34EUR", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseStrictAmount(c.text), c.value);
        if (!c.value) {
            EXPECT_THROW(strictAmount(c.text), EConvertError);
        }
    }
    // Four hundred nines are all digits, so the form is right; the number is refused only because
    // it exceeds the largest double, about 1.8e308.
    EXPECT_EQ(parseStrictAmount(std::string(400, '9')), std::nullopt) << "beyond a double";
}

} // namespace
