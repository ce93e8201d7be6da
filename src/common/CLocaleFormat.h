#pragma once
// printf of one double in the C locale. Qt sets the user's locale for the whole process at
// start-up, and a Slovak locale would print amounts with a decimal comma; the terminals, the
// result files and the slips all expect '.'.
#include <optional>
#include <string>
#include <string_view>

namespace clocale {

// True when `format` holds exactly one floating conversion (%[flags][width][.precision], an
// optional 'l', then one of f F e E g G a A) beside any literal text and "%%". Formats come
// from our own code; the check keeps a wrong one from reaching printf with the wrong argument.
bool isSingleDoubleFormat(const char* format);

// `value` printed with `format`, which must pass isSingleDoubleFormat. No length limit.
std::string printDouble(const char* format, double value);

// The whole of `text` read as a number ("-12.5", "1e3"), never looking at a locale; empty when
// any character is left over or the value is out of range.
std::optional<double> parseDouble(std::string_view text);
std::optional<int> parseInt(std::string_view text);

} // namespace clocale
