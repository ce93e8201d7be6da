#pragma once
// printf of one double in the C locale. Qt sets the user's locale for the whole process at
// start-up, and a Slovak locale would print amounts with a decimal comma; the terminals, the
// result files and the slips all expect '.'.
#include <string>

namespace clocale {

// True when `format` holds exactly one floating conversion (%[flags][width][.precision], an
// optional 'l', then one of f F e E g G a A) beside any literal text and "%%". Formats come
// from our own code; the check keeps a wrong one from reaching printf with the wrong argument.
bool isSingleDoubleFormat(const char* format);

// `value` printed with `format`, which must pass isSingleDoubleFormat. No length limit.
std::string printDouble(const char* format, double value);

} // namespace clocale
