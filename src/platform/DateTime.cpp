/*
 * Converts between calendar parts and a day count held as a double. Building a value checks the
 * parts, turns the date into a whole day number and adds the time as a fraction; reading it back
 * splits the two again. Both directions use the helpers that count days from 1970 and shift the
 * result by the 1899 epoch.
 */
#include "platform/DateTime.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace {

constexpr std::int64_t msPerDay = 86'400'000;

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years run from March here, so January and February count to the year before and the leap day
    // falls at the end.
    y -= m <= 2;
    // Integer division truncates toward zero, so negative years are lowered first: -1 becomes -400
    // / 400 = -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Comes to -25569, so 1 January 1970 has the value 25569.
const std::int64_t epoch1899 = daysFromCivil(1899, 12, 30);

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must be 1 to 12; fromParts checks it before it calls this.
int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

} // namespace

std::optional<DateTime> DateTime::fromParts(const DateTimeParts& p) {
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > daysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 ||
        p.minute > 59 || p.second < 0 || p.second > 59 || p.msec < 0 || p.msec > 999) {
        return std::nullopt;
    }
    const std::int64_t days =
        daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
        epoch1899;
    const double time =
        ((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + static_cast<double>(p.msec);
    // Before the epoch the fraction counts forward from the (negative) day, as the platform's
    // value does: -1.25 is 29 Dec 1899, 06:00.
    const double fraction = time / static_cast<double>(msPerDay);
    return DateTime(days >= 0 ? static_cast<double>(days) + fraction
                              : static_cast<double>(days) - fraction);
}

DateTimeParts DateTime::parts() const {
    const double whole = std::trunc(value_);
    const double fraction = std::fabs(value_ - whole);
    std::int64_t days = static_cast<std::int64_t>(whole);
    std::int64_t ms = std::llround(fraction * static_cast<double>(msPerDay));
    // Rounding can fill the whole day: 1.9999999999 gives 86'400'000 ms, which would read as hour
    // 24, so it becomes day 2 at midnight.
    if (ms >= msPerDay) {
        ms -= msPerDay;
        days += value_ >= 0 ? 1 : -1;
    }
    DateTimeParts p;
    civilFromDays(days + epoch1899, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3'600'000);
    p.minute = static_cast<int>(ms / 60'000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

// Local time can step back when summer time ends or the clock is set, so measure intervals with a
// steady counter instead.
DateTime DateTime::currentLocal() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    DateTimeParts p{local.tm_year + 1900,
                    local.tm_mon + 1,
                    local.tm_mday,
                    local.tm_hour,
                    local.tm_min, // a leap second folds into the last ordinary one
                    local.tm_sec > 59 ? 59 : local.tm_sec,
                    static_cast<int>(ts.tv_nsec / 1'000'000)};
    return fromParts(p).value_or(DateTime());
}
