// textToDouble and stringToDouble on arbitrary texts. An amount is always a finite number; the
// 8-bit and the 16-bit readers agree on the same characters; only digits, the decimal marks and
// the minus sign count, so other characters around them change nothing; and the value is the
// one the kept characters spell.
#include "FuzzSupport.h"

#include "common/Conversions.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool counts(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '-';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const double value = stringToDouble(bytes);
    FUZZ_CHECK(std::isfinite(value));

    // The 8-bit reader stops at the first zero byte; up to there, every byte above 127 stands
    // for no digit, so Latin-1 and UTF-8 readings of the bytes give the same amount.
    const std::string untilZero(bytes.c_str());
    FUZZ_CHECK(textToDouble(QString::fromLatin1(
                   untilZero.data(), static_cast<qsizetype>(untilZero.size()))) == value);
    FUZZ_CHECK(textToDouble(QString::fromUtf8(untilZero.data(),
                                              static_cast<qsizetype>(untilZero.size()))) == value);

    // Only the characters that count decide: "12 345,60 EUR" is "12345,60".
    std::string kept;
    bool digit = false;
    for (const char c : untilZero) {
        if (counts(c)) {
            kept += c;
            digit = digit || (c >= '0' && c <= '9');
        }
    }
    FUZZ_CHECK(stringToDouble(kept) == value);
    if (!digit) {
        FUZZ_CHECK(value == 0.0);
        return 0;
    }
    // A negative amount needs its '-' before every digit and mark.
    if (value < 0) {
        FUZZ_CHECK(kept.front() == '-');
    }
    // Cross-check against strtod in the C locale on the cleaned text: the first mark is the
    // point, later marks and later minus signs drop out.
    std::string plain;
    bool point = false;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const char c = kept[i];
        if (c == '-') {
            if (i == 0) {
                plain += c;
            }
        } else if (c == '.' || c == ',') {
            if (!point) {
                plain += '.';
                point = true;
            }
        } else {
            plain += c;
        }
    }
    const double reference = std::strtod(plain.c_str(), nullptr);
    if (std::isfinite(reference)) {
        FUZZ_CHECK(value == reference);
    } else {
        FUZZ_CHECK(value == 0.0);
    }
    return 0;
}
