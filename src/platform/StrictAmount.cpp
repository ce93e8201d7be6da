/*
 * Checks the shape of the text by hand before std::from_chars converts it, as from_chars alone
 * would also accept "1e5", "inf" or ".5".
 */
#include "platform/StrictAmount.h"

#include "platform/ConvertError.h"
#include "shared/CodePage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

// False for an empty part, which is what rejects "-", "5." and ".5".
bool digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<double> parseStrictAmount(std::string_view text) {
    std::string_view number = text;
    if (!number.empty() && number.front() == '-') {
        number.remove_prefix(1);
    }
    const std::size_t point = number.find('.');
    // Without a point, substr(0, npos) is the whole number. "1.2.3" splits into "1" and "2.3", and
    // the second point fails the digit test.
    if (!digits(number.substr(0, point)) ||
        (point != std::string_view::npos && !digits(number.substr(point + 1)))) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still be too many for a double; from_chars then reports out of range.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double strictAmount(std::string_view text) {
    const std::optional<double> value = parseStrictAmount(text);
    if (!value) {
        throw EConvertError(codepage::ansiToQString("'" + std::string(text) +
                                                    "' is not a valid floating point value"));
    }
    return *value;
}
