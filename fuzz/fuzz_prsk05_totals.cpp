// parseTotalsRecord and totalsLine on arbitrary totals lists, read the way the turnover report
// reads them: entries off the front until none is found. Whatever the text:
// - an entry is found exactly when the text holds a ':'; without one the text stays as it was;
// - a found entry's name is the text before the first ':', the text left is a shorter tail of
//   the text before, so the loop ends after at most as many entries as the text has ':';
// - an entry whose four numbers are all not 0 took nothing but numbers and separators;
// - an entry written back in its own form (name:count,amount,count,amount;) reads back the same
//   and leaves exactly what followed it;
// - its line shows the name, the counts, and amounts that read back as the hundredths.
#include "FuzzSupport.h"

#include "terminals/prsk05/CsobTotals.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace {

bool sameRecord(const TotalsRecord& a, const TotalsRecord& b) {
    return a.found == b.found && a.name == b.name && a.debetCount == b.debetCount &&
           a.debetAmount == b.debetAmount && a.kreditCount == b.kreditCount &&
           a.kreditAmount == b.kreditAmount;
}

std::string entryText(const TotalsRecord& record) {
    return record.name + ":" + std::to_string(record.debetCount) + "," +
           std::to_string(record.debetAmount) + "," + std::to_string(record.kreditCount) + "," +
           std::to_string(record.kreditAmount) + ";";
}

// An amount as the line prints it ("-3.00", "0.07") back in hundredths.
bool hundredthsOf(const std::string& printed, int expected) {
    const std::size_t point = printed.find('.');
    if (point == std::string::npos || printed.size() - point != 3) {
        return false;
    }
    std::string digits = printed;
    digits.erase(point, 1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value == expected;
}

// Cuts `text` at the first `separator`: returns what comes before it and leaves what follows.
bool take(std::string& text, const std::string& separator, std::string& piece) {
    const std::size_t at = text.find(separator);
    if (at == std::string::npos) {
        return false;
    }
    piece = text.substr(0, at);
    text.erase(0, at + separator.size());
    return true;
}

void checkLine(const TotalsRecord& record) {
    const std::string line = totalsLine(record);
    FUZZ_CHECK(line.compare(0, record.name.size(), record.name) == 0);
    std::string rest = line.substr(record.name.size());
    std::string piece;
    FUZZ_CHECK(take(rest, "  debet: ", piece) && piece.empty());
    FUZZ_CHECK(take(rest, "   ", piece) && piece == std::to_string(record.debetCount));
    FUZZ_CHECK(take(rest, " ,   kredit: ", piece) && hundredthsOf(piece, record.debetAmount));
    FUZZ_CHECK(take(rest, "   ", piece) && piece == std::to_string(record.kreditCount));
    FUZZ_CHECK(take(rest, "\r\n", piece) && hundredthsOf(piece, record.kreditAmount));
    FUZZ_CHECK(rest.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const auto colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));

    std::size_t entries = 0;
    for (;;) {
        const std::string before = text;
        const TotalsRecord record = parseTotalsRecord(text);
        const std::size_t colon = before.find(':');
        FUZZ_CHECK(record.found == (colon != std::string::npos));
        if (!record.found) {
            FUZZ_CHECK(sameRecord(record, TotalsRecord()));
            FUZZ_CHECK(text == before);
            break;
        }
        ++entries;
        FUZZ_CHECK(entries <= colons);
        FUZZ_CHECK(record.name == before.substr(0, colon));
        FUZZ_CHECK(text.size() < before.size());
        FUZZ_CHECK(before.compare(before.size() - text.size(), text.size(), text) == 0);
        // A number that is not 0 had its separator and read as a whole integer; with all four
        // so, what the entry took after its name is just the numbers and their separators.
        if (record.debetCount != 0 && record.debetAmount != 0 && record.kreditCount != 0 &&
            record.kreditAmount != 0) {
            const std::string numbers =
                before.substr(colon + 1, before.size() - text.size() - colon - 1);
            FUZZ_CHECK(numbers.find_first_not_of("0123456789+-,;") == std::string::npos);
            FUZZ_CHECK(std::count(numbers.begin(), numbers.end(), ',') == 3);
            FUZZ_CHECK(numbers.back() == ';');
        }

        std::string written = entryText(record) + text;
        const TotalsRecord reread = parseTotalsRecord(written);
        FUZZ_CHECK(sameRecord(reread, record));
        FUZZ_CHECK(written == text);

        checkLine(record);
    }
    return 0;
}
