#pragma once
// The one strict reader of whole numbers in texts from outside: the terminals' answers and the
// ini files. A number is an optional sign ('+' or '-', one only) and decimal digits, nothing
// else: no blanks, no hexadecimal, no fraction. Read in the C locale whatever the user's
// settings are.
#include <cstdint>
#include <optional>
#include <string_view>

// The number when `text` is one and lies in [min, max]; empty otherwise.
std::optional<std::int64_t> parseStrictInteger(std::string_view text, std::int64_t min,
                                               std::int64_t max);

// A signed 32-bit number, or empty.
std::optional<std::int32_t> parseStrictInt32(std::string_view text);

// The same, raising EConvertError ("'<text>' is not a valid integer value") for a text that is
// no signed 32-bit number.
std::int32_t strictInt32(std::string_view text);
// 0 to 4294967295, raising EConvertError otherwise (a negative number included).
std::uint32_t strictUInt32(std::string_view text);
