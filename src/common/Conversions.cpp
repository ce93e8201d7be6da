#include "common/Conversions.h"

#include "common/CLocaleFormat.h"
#include "platform/ConvertError.h"
#include "shared/CodePage.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

// Where a layout takes one field from the text.
struct Field {
    int DateTimeParts::*target;
    std::size_t position;
    std::size_t width;
};

constexpr int DateTimeParts::*Y = &DateTimeParts::year;
constexpr int DateTimeParts::*Mo = &DateTimeParts::month;
constexpr int DateTimeParts::*D = &DateTimeParts::day;
constexpr int DateTimeParts::*H = &DateTimeParts::hour;
constexpr int DateTimeParts::*Mi = &DateTimeParts::minute;
constexpr int DateTimeParts::*S = &DateTimeParts::second;

struct ReadLayout {
    std::array<Field, 6> fields;
    std::size_t count;
    DateTimeParts fixed; // the parts no field sets
};

std::optional<ReadLayout> readLayoutOf(int kind) {
    const DateTimeParts midnight{};
    switch (kind) {
    case DT_DDMMYYYY:
        return ReadLayout{{{{D, 0, 2}, {Mo, 2, 2}, {Y, 4, 4}}}, 3, midnight};
    case DT_HHMMSS:
        return ReadLayout{{{{H, 0, 2}, {Mi, 2, 2}, {S, 4, 2}}}, 3, DateTimeParts{2023, 1, 1}};
    case DT_DD_MM_YYYY:
        return ReadLayout{{{{D, 0, 2}, {Mo, 3, 2}, {Y, 6, 4}}}, 3, midnight};
    case DT_YYYYMMDDHHMMSS:
        return ReadLayout{
            {{{Y, 0, 4}, {Mo, 4, 2}, {D, 6, 2}, {H, 8, 2}, {Mi, 10, 2}, {S, 12, 2}}}, 6, midnight};
    case DT_YYMMDD:
        return ReadLayout{{{{Y, 0, 2}, {Mo, 2, 2}, {D, 4, 2}}}, 3, midnight};
    case 5:
    case DT_YYYYMMDD:
        return ReadLayout{{{{Y, 0, 4}, {Mo, 4, 2}, {D, 6, 2}}}, 3, midnight};
    case DT_ISO8601:
        return ReadLayout{
            {{{Y, 0, 4}, {Mo, 5, 2}, {D, 8, 2}, {H, 11, 2}, {Mi, 14, 2}, {S, 17, 2}}}, 6, midnight};
    default:
        return std::nullopt; // DT_NOW and every unknown kind
    }
}

// A field of decimal digits only: no sign, no blank. A field cut short by the end of the text
// counts with the digits that are there.
std::optional<int> readField(const std::string& text, const Field& field) {
    if (field.position >= text.size()) {
        return std::nullopt;
    }
    const std::string_view digits = std::string_view(text).substr(field.position, field.width);
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// The parts to print. A value that no calendar date can stand for (NaN, infinity, far beyond
// year 9999) prints as the epoch instead of running off the end of the calendar arithmetic.
DateTimeParts printableParts(DateTime value) {
    constexpr double maxDays = 2'958'466.0; // 1 January 10000
    constexpr double minDays = -693'594.0;  // 1 January 0001
    if (!std::isfinite(value.value()) || value.value() >= maxDays || value.value() <= minDays) {
        return DateTime().parts();
    }
    return value.parts();
}

std::string twoDigits(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", n);
    return buffer;
}

std::string fourDigits(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d", n);
    return buffer;
}

// The characters of an amount text that count (see textToDouble): digits, the first '.' or ','
// as '.', and a '-' before everything kept.
template <typename CharSource> std::string keptAmountText(std::size_t length, CharSource charAt) {
    std::string kept;
    bool pointSeen = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char16_t c = charAt(i);
        if (c >= u'0' && c <= u'9') {
            kept.push_back(static_cast<char>(c));
        } else if (c == u'.' || c == u',') {
            if (!pointSeen) {
                kept.push_back('.');
                pointSeen = true;
            }
        } else if (c == u'-' && kept.empty()) {
            kept.push_back('-');
        }
    }
    return kept;
}

bool holdsDigit(const std::string& kept) {
    return kept.find_first_of("0123456789") != std::string::npos;
}

// The kept text read as a number; 0 when it holds no digit.
double readAmount(const std::string& kept) {
    if (!holdsDigit(kept)) {
        return 0.0;
    }
    // Reads "-.5" and "5."; a value beyond the range of a double is no amount either.
    return clocale::parseDouble(kept).value_or(0.0);
}

// The kept text read as a number: 0 when nothing was kept; the conversion error when what was
// kept is no number (a lone '-' or separator) or lies beyond the range of a double.
double readAmountChecked(const std::string& kept) {
    if (kept.empty()) {
        return 0.0;
    }
    const std::optional<double> value =
        holdsDigit(kept) ? clocale::parseDouble(kept) : std::nullopt;
    if (!value || !std::isfinite(*value)) {
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value")
                                .arg(QString::fromLatin1(kept.c_str())));
    }
    return *value;
}

std::string keptText(const QString& text) {
    return keptAmountText(static_cast<std::size_t>(text.size()), [&text](std::size_t i) {
        return static_cast<char16_t>(text.at(static_cast<qsizetype>(i)).unicode());
    });
}

// Only ASCII digits, '.', ',' and '-' count, and no Windows-1250 byte above 127 stands for one of
// them, so the bytes can be read as they are without going through Unicode.
std::string keptText(const std::string& text) {
    const std::string_view untilZero(text.c_str());
    return keptAmountText(untilZero.size(), [untilZero](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(untilZero[i]));
    });
}

} // namespace

DateTime textToDateTime(DateTextKind kind, const std::string& text, const Clock& clock) {
    const std::optional<ReadLayout> layout = readLayoutOf(kind);
    if (text.empty() || !layout) {
        return clock.now();
    }
    DateTimeParts parts = layout->fixed;
    for (std::size_t i = 0; i < layout->count; ++i) {
        const Field& field = layout->fields[i];
        const std::optional<int> value = readField(text, field);
        if (!value) {
            return clock.now();
        }
        parts.*field.target = *value;
    }
    return DateTime::fromParts(parts).value_or(clock.now());
}

std::string dateTimeToText(DateTextKind kind, DateTime value) {
    const DateTimeParts p = printableParts(value);
    const std::string dd = twoDigits(p.day);
    const std::string mm = twoDigits(p.month);
    const std::string yyyy = fourDigits(p.year);
    const std::string hh = twoDigits(p.hour);
    const std::string mi = twoDigits(p.minute);
    const std::string ss = twoDigits(p.second);
    switch (static_cast<int>(kind)) {
    case DT_DDMMYYYY:
        return dd + mm + yyyy;
    case DT_HHMMSS:
        return hh + mi + ss;
    case DT_DD_MM_YYYY:
        return dd + "_" + mm + "_" + yyyy;
    case DT_YYYYMMDDHHMMSS:
        return yyyy + mm + dd + hh + mi + ss;
    case DT_YYMMDD:
        return twoDigits(p.year % 100) + mm + dd;
    case 5:
    case DT_YYYYMMDD:
        return yyyy + mm + dd;
    default:
        return dd + "." + mm + "." + yyyy + " " + hh + ":" + mi + ":" + ss;
    }
}

std::string logTimestamp(DateTime value) {
    const DateTimeParts p = printableParts(value);
    return fourDigits(p.year) + "." + twoDigits(p.month) + "." + twoDigits(p.day) + " " +
           twoDigits(p.hour) + ":" + twoDigits(p.minute) + ":" + twoDigits(p.second);
}

double textToDouble(const QString& text) {
    return readAmount(keptText(text));
}

double stringToDouble(const std::string& text) {
    return readAmount(keptText(text));
}

double checkedTextToDouble(const QString& text) {
    return readAmountChecked(keptText(text));
}

double checkedStringToDouble(const std::string& text) {
    return readAmountChecked(keptText(text));
}

std::string formatAmount(const char* format, double value) {
    if (!clocale::isSingleDoubleFormat(format)) {
        throw std::invalid_argument("formatAmount: the format must print one double");
    }
    if (std::fabs(value) < 0.001) {
        return "0.00";
    }
    return clocale::printDouble(format, value);
}

std::string utf8ToAnsi(const std::string& text) {
    return codepage::utf8To1250(std::string_view(text.c_str()));
}

std::string replaceAll(std::string text, const std::string& pattern,
                       const std::string& replacement) {
    if (pattern.empty()) {
        return text;
    }
    const bool resumeAfterReplacement = replacement.find(pattern) != std::string::npos;
    std::size_t position = text.find(pattern);
    while (position != std::string::npos) {
        text.replace(position, pattern.size(), replacement);
        if (resumeAfterReplacement) {
            position += replacement.size();
        }
        position = text.find(pattern, position);
    }
    return text;
}
