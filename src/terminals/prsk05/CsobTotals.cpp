#include "terminals/prsk05/CsobTotals.h"

#include "common/Conversions.h"
#include "platform/StrictInteger.h"

namespace {

// A decimal integer, or 0 for a text that is none (an empty text included).
int integerOrZero(const std::string& text) {
    return parseStrictInt32(text).value_or(0);
}

// The number before the first `separator` of `rest` ("0" when there is none), which is removed
// from `rest` together with the separator.
int takeNumber(std::string& rest, char separator) {
    const std::size_t at = rest.find(separator);
    if (at == std::string::npos) {
        return 0;
    }
    const int value = integerOrZero(rest.substr(0, at));
    rest.erase(0, at + 1);
    return value;
}

} // namespace

TotalsRecord parseTotalsRecord(std::string& text) {
    TotalsRecord record;
    std::string rest = text;
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) {
        return record;
    }
    record.found = true;
    record.name = rest.substr(0, colon);
    rest.erase(0, colon + 1);
    record.debetCount = takeNumber(rest, ',');
    record.debetAmount = takeNumber(rest, ',');
    record.kreditCount = takeNumber(rest, ',');
    record.kreditAmount = takeNumber(rest, ';');
    text = rest;
    return record;
}

std::string totalsLine(const TotalsRecord& record) {
    return record.name + "  debet: " + std::to_string(record.debetCount) + "   " +
           formatAmount("%0.2f", record.debetAmount / 100.0) + " , " +
           "  kredit: " + std::to_string(record.kreditCount) + "   " +
           formatAmount("%0.2f", record.kreditAmount / 100.0) + "\r\n";
}
