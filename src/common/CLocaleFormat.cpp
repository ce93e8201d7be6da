#include "common/CLocaleFormat.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace clocale {
namespace {

// Made once and kept for the whole run; uselocale() switches only the calling thread, so
// workers that format at the same time do not disturb each other or the rest of the process.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

class ThreadLocaleGuard {
public:
    ThreadLocaleGuard() : previous_(uselocale(cLocale())) {}
    ~ThreadLocaleGuard() { uselocale(previous_); }
    ThreadLocaleGuard(const ThreadLocaleGuard&) = delete;
    ThreadLocaleGuard& operator=(const ThreadLocaleGuard&) = delete;

private:
    locale_t previous_;
};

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
        ++p;
        if (*p == '%') {
            continue;
        }
        while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) {
            ++p;
        }
        while (*p >= '0' && *p <= '9') {
            ++p;
        }
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') {
                ++p;
            }
        }
        if (*p == 'l') {
            ++p;
        }
        if (*p == '\0' || std::strchr("fFeEgGaA", *p) == nullptr) {
            return false;
        }
        ++conversions;
    }
    return conversions == 1;
}

std::string printDouble(const char* format, double value) {
    ThreadLocaleGuard cNumbers;
    // The format is checked by isSingleDoubleFormat: one double, nothing else.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char small[64];
    const int length = std::snprintf(small, sizeof small, format, value);
    if (length < 0) {
        return {};
    }
    if (static_cast<size_t>(length) < sizeof small) {
        return std::string(small, static_cast<size_t>(length));
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
#pragma GCC diagnostic pop
    text.resize(static_cast<size_t>(length));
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
