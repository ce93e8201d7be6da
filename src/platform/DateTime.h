#pragma once
// The program's date-time value: days since 30 December 1899 as a double, the time of day as
// its fraction, in local wall-clock time. Result files, journals and terminal answers all carry
// dates in this form, so it is kept as it is rather than replaced by std::chrono.
#include <optional>

struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

class DateTime {
public:
    constexpr DateTime() = default;
    constexpr explicit DateTime(double days) : value_(days) {}

    double value() const { return value_; }

    // Empty when the parts name no real date or time (month 13, 31 April, hour 24, year 0).
    static std::optional<DateTime> fromParts(const DateTimeParts& parts);
    // The parts, rounded to the nearest millisecond.
    DateTimeParts parts() const;

    // The current local date and time of this machine.
    static DateTime currentLocal();

    friend bool operator==(const DateTime&, const DateTime&) = default;

private:
    double value_ = 0.0;
};
