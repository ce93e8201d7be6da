// The C library's printf in the C locale is the reference: our formatter must print every
// format our callers use, and the printf forms around them, byte for byte as it does.
#include "common/CLocaleFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

std::string reference(const char* format, double value) {
    // The longest text comes from 1e300 under "%f": 301 digits, a point and 6 decimals, 308
    // characters. A format with many more decimals could need a larger buffer, as snprintf cuts
    // what does not fit.
    char text[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format, value);
#pragma GCC diagnostic pop
    return text;
}

TEST(CLocaleFormat, PrintsAsPrintfDoesInTheCLocale) {
    const char* formats[] = {"%0.2f", "%3.2f", "%.15g", "%f",    "%.0f",   "%8.3f",  "%-8.2f|",
                             "%+.2f", "% .2f", "%08.2f", "%e",   "%.3E",   "%g",     "%G",
                             "%.1g",  "%.0g",  "%#.0f", "%#.3g", "%#g",    "%lf",    "%10.4e",
                             "%% %0.2f EUR", "%a",  "%.3a", "%A", "%-+12.3g|", "%012.3e"};
    const double values[] = {0.0,         -0.0,        0.005,     1234.5,   -3.0,
                             12.345,      0.1,         1e-5,      123456789.0, 1e21,
                             2.5,         -0.0009,     1.0 / 3.0, 99.995,   1e300,
                             std::ldexp(1.0, 200),     std::numeric_limits<double>::denorm_min() * 7,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), std::nan("")};
    // The locale is process-wide and snprintf takes its decimal point from it, so a comma locale
    // left by another test would spoil the reference.
    std::setlocale(LC_NUMERIC, "C");
    for (const char* format : formats) {
        ASSERT_TRUE(clocale::isSingleDoubleFormat(format)) << format;
        for (double value : values) {
            // Comparing texts lets NaN match itself and tells -0.0 from 0.0.
            EXPECT_EQ(clocale::printDouble(format, value), reference(format, value))
                << format << " of " << value;
        }
    }
}

TEST(CLocaleFormat, AcceptsOnlyOneDoubleConversion) {
    for (const char* format : {"%d", "%s", "%0.2f %0.2f", "", "EUR", "%*f", "%n", "%", "%.2"}) {
        EXPECT_FALSE(clocale::isSingleDoubleFormat(format)) << format;
    }
}

} // namespace
