/*
 * Every reader here goes through parseStrictInteger, which works in 64 bits and applies the
 * caller's range; the strict variants turn an empty result into an exception.
 */
#include "platform/StrictInteger.h"

#include "platform/ConvertError.h"
#include "shared/CodePage.h"

#include <charconv>
#include <limits>
#include <string>

namespace {

// Marked noreturn because its callers go on to dereference the optional right after the check.
[[noreturn]] void notAnInteger(std::string_view text) {
    throw EConvertError(
        codepage::ansiToQString("'" + std::string(text) + "' is not a valid integer value"));
}

} // namespace

std::optional<std::int64_t> parseStrictInteger(std::string_view text, std::int64_t min,
                                               std::int64_t max) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a '-' but no '+'; after a '+' no second sign may follow ("+-5" is no
    // number, and from_chars alone would read the "-5").
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 10);
    // A number beyond 64 bits sets `error`, while "12a" parses as 12 but leaves `end` at the 'a'.
    // An empty text or a lone "+" has first == last.
    if (first == last || error != std::errc() || end != last || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> parseStrictInt32(std::string_view text) {
    // The range makes the narrowing below lossless: 2147483647 passes, 2147483648 comes back
    // empty.
    const auto value = parseStrictInteger(text, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max());
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

std::int32_t strictInt32(std::string_view text) {
    const auto value = parseStrictInt32(text);
    if (!value) {
        notAnInteger(text);
    }
    return *value;
}

std::uint32_t strictUInt32(std::string_view text) {
    // Read as signed 64-bit, so "-1" is seen as negative and refused instead of wrapping to
    // 4294967295; "-0" gives 0.
    const auto value = parseStrictInteger(text, 0, std::numeric_limits<std::uint32_t>::max());
    if (!value) {
        notAnInteger(text);
    }
    return static_cast<std::uint32_t>(*value);
}
