#pragma once
// The strict reader of amounts in the terminals' answers, where a text that is no amount must
// never pass for 0.00: an optional '-', decimal digits, and optionally a '.' followed by more
// digits ("12.34", "-0.50", "7"). Nothing else: no blanks, no ',' or other separators, no
// exponent, no sign without digits. Read in the C locale whatever the user's settings are.
#include <optional>
#include <string_view>

// The amount when `text` is one; empty otherwise.
std::optional<double> parseStrictAmount(std::string_view text);

// The same, raising EConvertError ("'<text>' is not a valid floating point value") for a text
// that is no amount.
double strictAmount(std::string_view text);
