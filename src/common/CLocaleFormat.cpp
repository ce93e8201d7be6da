#include "common/CLocaleFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace clocale {
namespace {

// One conversion of a printf-style format, as isSingleDoubleFormat accepts it.
struct Conversion {
    bool leftAlign = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zeroPad = false;
    size_t width = 0;
    int precision = -1; // -1: none given (printf's default of 6)
    char letter = 'f';
};

// Reads the conversion that starts after '%' at `p`; null when it is not one of ours.
const char* readConversion(const char* p, Conversion& out) {
    for (; *p != '\0' && std::strchr("-+ #0", *p) != nullptr; ++p) {
        switch (*p) {
        case '-': out.leftAlign = true; break;
        case '+': out.plus = true; break;
        case ' ': out.space = true; break;
        case '#': out.alternate = true; break;
        default: out.zeroPad = true; break;
        }
    }
    for (; *p >= '0' && *p <= '9'; ++p) {
        out.width = out.width * 10 + static_cast<size_t>(*p - '0');
    }
    if (*p == '.') {
        out.precision = 0;
        for (++p; *p >= '0' && *p <= '9'; ++p) {
            out.precision = out.precision * 10 + (*p - '0');
        }
    }
    if (*p == 'l') {
        ++p;
    }
    if (*p == '\0' || std::strchr("fFeEgGaA", *p) == nullptr) {
        return nullptr;
    }
    out.letter = *p;
    return p + 1;
}

// The digits of |value| as printf's conversion would print them (no sign, no padding).
std::string magnitude(double value, const Conversion& c) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c.letter)));
    const bool upper = c.letter != lower;
    std::string text;
    if (std::isnan(value)) {
        text = "nan";
    } else if (std::isinf(value)) {
        text = "inf";
    } else {
        std::chars_format form = std::chars_format::fixed;
        int precision = c.precision < 0 ? 6 : c.precision;
        if (lower == 'e') {
            form = std::chars_format::scientific;
        } else if (lower == 'g') {
            form = std::chars_format::general;
            precision = precision == 0 ? 1 : precision;
        } else if (lower == 'a') {
            form = std::chars_format::hex;
        }
        // A fixed form of a large double, or a long precision, needs room: size it from both.
        std::vector<char> buffer(static_cast<size_t>(precision) + 400);
        char* const first = buffer.data();
        char* const last = first + buffer.size();
        const double absolute = std::fabs(value);
        if (lower == 'g' && c.alternate) {
            // '#' keeps the trailing zeros that %g drops: choose the style as %g does (from
            // the decimal exponent after rounding to `precision` digits) and keep every digit.
            const auto probe = std::to_chars(first, last, absolute, std::chars_format::scientific,
                                             precision - 1);
            const std::string scientific(first, probe.ptr);
            const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
            if (exponent >= -4 && exponent < precision) {
                form = std::chars_format::fixed;
                precision = precision - 1 - exponent;
            } else {
                form = std::chars_format::scientific;
                precision = precision - 1;
            }
        }
        const auto result = lower == 'a' && c.precision < 0
                                ? std::to_chars(first, last, absolute, form)
                                : std::to_chars(first, last, absolute, form, precision);
        text.assign(first, result.ptr);
        if (lower == 'a') {
            text = "0x" + text;
        }
        if (c.alternate && text.find('.') == std::string::npos) {
            // '#' keeps the decimal point even without decimals. Built afresh rather than by
            // insert(), on which GCC 12 at -O2 warns of an overlap that cannot happen.
            const size_t exponent =
                std::min(text.find_first_of(lower == 'a' ? "p" : "e"), text.size());
            std::string pointed;
            pointed.reserve(text.size() + 1);
            pointed.append(text, 0, exponent).append(1, '.').append(text, exponent);
            text = std::move(pointed);
        }
    }
    if (upper) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    }
    return text;
}

std::string convert(double value, const Conversion& c) {
    std::string sign;
    if (std::signbit(value)) {
        sign = "-";
    } else if (c.plus) {
        sign = "+";
    } else if (c.space) {
        sign = " ";
    }
    std::string digits = magnitude(value, c);
    const size_t length = sign.size() + digits.size();
    if (length >= c.width) {
        return sign + digits;
    }
    const size_t fill = c.width - length;
    if (c.leftAlign) {
        return sign + digits + std::string(fill, ' ');
    }
    if (c.zeroPad && std::isfinite(value)) {
        // Zeros go between the sign (and a hex prefix) and the digits.
        const size_t prefix = digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0 ? 2 : 0;
        return sign + digits.substr(0, prefix) + std::string(fill, '0') + digits.substr(prefix);
    }
    return std::string(fill, ' ') + sign + digits;
}

} // namespace

bool isSingleDoubleFormat(const char* format) {
    if (format == nullptr) {
        return false;
    }
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        if (p[1] == '%') {
            ++p;
            continue;
        }
        Conversion conversion;
        const char* next = readConversion(p + 1, conversion);
        if (next == nullptr) {
            return false;
        }
        p = next - 1;
        ++conversions;
    }
    return conversions == 1;
}

std::string printDouble(const char* format, double value) {
    // Never the process locale: the text is built from std::to_chars, which knows none.
    std::string text;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            text += *p;
            continue;
        }
        if (p[1] == '%') {
            text += '%';
            ++p;
            continue;
        }
        Conversion conversion;
        const char* next = readConversion(p + 1, conversion);
        if (next == nullptr) {
            return {};
        }
        text += convert(value, conversion);
        p = next - 1;
    }
    return text;
}

namespace {

template <typename Number> std::optional<Number> parseWhole(std::string_view text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<double> parseDouble(std::string_view text) {
    return parseWhole<double>(text);
}

std::optional<int> parseInt(std::string_view text) {
    return parseWhole<int>(text);
}

} // namespace clocale
