// textToDateTime on arbitrary texts for every layout (and kinds outside them). A text either gives
// the clock's time or a real date whose digits the layout's writer gives back, and a full-length
// text of digits is refused exactly when its fields name no real date and time.
#include "FuzzSupport.h"

#include "common/Conversions.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A "now" that no text can produce (far beyond the year 9999), so a refusal is visible.
constexpr DateTime refused(1.0e9);

class FixedClock final : public Clock {
public:
    DateTime now() const override { return refused; }
    std::int64_t tickMs() const override { return 0; }
    void sleep(std::chrono::milliseconds) override {}
};

// Where the layout's digits stand in the text, and the writing kind that prints them in the same
// order.
struct Layout {
    std::vector<std::size_t> digits;
    DateTextKind writer;
    std::size_t yearDigits; // 4, or 2 for "yymmdd"
    bool hasDate;
    bool hasTime;
};

std::vector<std::size_t> range(std::size_t count) {
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < count; ++i) {
        positions.push_back(i);
    }
    return positions;
}

std::optional<Layout> layoutOf(int kind) {
    switch (kind) {
    case DT_DDMMYYYY:
        return Layout{range(8), DT_DDMMYYYY, 4, true, false};
    case DT_HHMMSS:
        return Layout{range(6), DT_HHMMSS, 4, false, true};
    case DT_DD_MM_YYYY:
        return Layout{{0, 1, 3, 4, 6, 7, 8, 9}, DT_DDMMYYYY, 4, true, false};
    case DT_YYYYMMDDHHMMSS:
        return Layout{range(14), DT_YYYYMMDDHHMMSS, 4, true, true};
    case DT_YYMMDD:
        return Layout{range(6), DT_YYMMDD, 2, true, false};
    case 5:
    case DT_YYYYMMDD:
        return Layout{range(8), DT_YYYYMMDD, 4, true, false};
    case DT_ISO8601:
        return Layout{
            {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}, DT_YYYYMMDDHHMMSS, 4, true, true};
    default:
        return std::nullopt;
    }
}

int number(const std::string& digits, std::size_t first, std::size_t count) {
    return std::stoi(digits.substr(first, count));
}

// Whether the digits, in the writer's order, name a real date and time; checked with the
// standard calendar rather than the program's.
bool realDate(const Layout& layout, const std::string& digits) {
    int year = 2023;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    switch (layout.writer) {
    case DT_DDMMYYYY:
        day = number(digits, 0, 2);
        month = number(digits, 2, 2);
        year = number(digits, 4, 4);
        break;
    case DT_HHMMSS:
        hour = number(digits, 0, 2);
        minute = number(digits, 2, 2);
        second = number(digits, 4, 2);
        break;
    case DT_YYMMDD:
        year = number(digits, 0, 2);
        month = number(digits, 2, 2);
        day = number(digits, 4, 2);
        break;
    case DT_YYYYMMDD:
    case DT_YYYYMMDDHHMMSS:
        year = number(digits, 0, 4);
        month = number(digits, 4, 2);
        day = number(digits, 6, 2);
        if (layout.writer == DT_YYYYMMDDHHMMSS) {
            hour = number(digits, 8, 2);
            minute = number(digits, 10, 2);
            second = number(digits, 12, 2);
        }
        break;
    default:
        break;
    }
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    return year >= 1 && date.ok() && hour < 24 && minute < 60 && second < 60;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the kind: the nine known ones most of the time, any int otherwise.
    const int kind =
        data[0] < 200 ? data[0] % 10 - 1 : static_cast<int>(std::uint32_t{data[0]} * 0x01010101u);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const FixedClock clock;
    const DateTime value = textToDateTime(static_cast<DateTextKind>(kind), text, clock);

    const std::optional<Layout> layout = layoutOf(kind);
    if (!layout) {
        FUZZ_CHECK(value == refused);
        return 0;
    }
    const bool fullLength = text.size() > layout->digits.back();
    std::string digits;
    bool allDigits = fullLength;
    if (fullLength) {
        for (const std::size_t position : layout->digits) {
            digits += text[position];
            allDigits = allDigits && text[position] >= '0' && text[position] <= '9';
        }
    }
    if (fullLength) {
        FUZZ_CHECK((value != refused) == (allDigits && realDate(*layout, digits)));
    }
    if (value == refused) {
        return 0;
    }
    FUZZ_CHECK(std::isfinite(value.value()));
    const DateTimeParts parts = value.parts();
    FUZZ_CHECK(parts.msec == 0);
    if (!layout->hasTime) {
        FUZZ_CHECK(parts.hour == 0 && parts.minute == 0 && parts.second == 0);
    }
    if (!layout->hasDate) {
        FUZZ_CHECK(parts.year == 2023 && parts.month == 1 && parts.day == 1);
    }
    if (fullLength) {
        // The writer gives back the digits that were read.
        FUZZ_CHECK(dateTimeToText(layout->writer, value) == digits);
    }
    return 0;
}
