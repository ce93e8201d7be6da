/*
 * Turns the text of one terminal answer into a CsobResponse and, along the way, writes the values
 * into the hub's shared result and last-transaction block. The first character gives the
 * acceptance status; after it the parser walks from FS to FS and picks a target by the tag letter.
 * Numbers go through strict converters, so a malformed amount raises an exception instead of being
 * read as zero. Card data and the date are gathered in locals during the walk and handed over only
 * once it has ended.
 */
#include "terminals/prsk05/CsobResponse.h"

#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "hub/UnitDM.h"
#include "platform/ConvertError.h"
#include "platform/StrictInteger.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "terminals/prsk05/CsobRequest.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A date field is read only when it holds a whole "yyyy-mm-ddThh:mm:ss".
constexpr std::size_t isoDateLength = 19;

[[noreturn]] void notANumber(const std::string& value, const char* what) {
    throw EConvertError(codepage::ansiToQString("'" + value + "' is not a valid " + what));
}

// Where from_chars starts reading `value`: after a leading '+', which from_chars does not take.
// One sign only: "+-5" is no number, and from_chars alone would read the "-5".
const char* afterPlusSign(const std::string& value, const char* what) {
    // Both pointers may be equal for an empty value, so each dereference is guarded by a
    // comparison with last. A second '+' is not caught here, but from_chars refuses it and the
    // caller's check then raises the error.
    const char* first = value.data();
    const char* last = value.data() + value.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            notANumber(value, what);
        }
    }
    return first;
}

// An amount field: a decimal number of hundredths, in euro.
double strictHundredths(const std::string& value) {
    const char* first = afterPlusSign(value, "floating point value");
    const char* last = value.data() + value.size();
    double number = 0;
    // from_chars ignores the locale, so the decimal separator is '.' whatever the system settings.
    // The two formats together accept "1250" as well as "1.25e3", but not hexadecimal.
    const auto [end, error] = std::from_chars(
        first, last, number, std::chars_format::fixed | std::chars_format::scientific);
    // Each test closes a different gap: an empty value or a lone "+", text that is no number or is
    // out of range, trailing characters as in "12x", and the words "inf" and "nan", which
    // from_chars does accept.
    if (first == last || error != std::errc() || end != last || !std::isfinite(number)) {
        notANumber(value, "floating point value");
    }
    // The inverse of hundredthsText on the request side: "1250" gives 12.5.
    return number / 100.0;
}

int pinStsOf(char cvm) {
    switch (cvm) {
    case 'Y':
        return 1; // with PIN
    case 'S':
        return 3; // signature
    default:
        return 0; // without PIN
    }
}

// The end of the field that starts at `start`: the next FS, or for the last field the first ETX
// after it, or the end of the text.
std::size_t fieldEnd(const std::string& answer, std::size_t start) {
    // FS is looked for first, so an ETX ahead of a later FS stays inside the value; ETX counts as
    // the end only when no FS follows.
    std::size_t end = answer.find(prsk05::FS, start);
    if (end == std::string::npos) {
        end = answer.find(prsk05::ETX, start);
    }
    return end == std::string::npos ? answer.size() : end;
}

} // namespace

// Compares character codes, not digit values: '0' is approved, while the integer 0, which the
// parser passes for an empty answer, falls to the default and gives 4.
int responseDigitToAcceptSts(int responseCode) {
    switch (responseCode) {
    case '0':
        return 1; // approved
    case '1':
        return 0; // declined
    case '3':
        return 2; // partly approved
    case '9':
        return 3; // locally declined
    default:
        return 4; // no status
    }
}

// Nothing in dm.result is cleared first, so a tag missing from the answer leaves its earlier value
// there. When a tag comes twice, the later value wins. A bad amount throws out of the loop: fields
// before it are already stored, but the date and card data are not.
CsobResponse parseCsobResponse(TDM& dm, int transType, const std::string& answer,
                               const Clock& clock) {
    CsobResponse response;
    CardInfo card;
    std::string dateValue;
    TransactionResult& result = dm.result;

    writeLog(answer, HeaderConstants::LOG_RECV);

    result.transType = transType;
    dm.lastTransaction.lastType = transType;

    response.responseCode = answer.empty() ? 0 : static_cast<signed char>(answer[0]);
    result.acceptSts = responseDigitToAcceptSts(response.responseCode);

    // Example: in "0", FS, "c1250", FS, "i978", ETX the first FS is at 1, so start is 2 and end is
    // 7. The tag is 'c', the value is "1250" and the amount becomes 12.5. The next search starts
    // at 2 and finds the FS at 7.
    std::size_t position = 0;
    while (position < answer.size()) {
        const std::size_t separator = answer.find(prsk05::FS, position);
        if (separator == std::string::npos) {
            break;
        }
        const std::size_t start = separator + 1;
        // Must be set before the length check below, whose continue would otherwise find the same
        // FS forever. Moving to start rather than past end keeps the closing FS available as the
        // opening one of the next field.
        position = start;
        const std::size_t end = fieldEnd(answer, start);
        if (end - start < 2) {
            continue; // a tag without a value
        }
        const char tag = answer[start];
        const std::string value = upToFirstNul(answer.substr(start + 1, end - start - 1));

        switch (tag) {
        case 'A':
            response.tagA = value;
            result.authCode = value;
            dm.lastTransaction.authCode = value;
            break;
        case 'B':
            response.tagB = value;
            card.type = value;
            break;
        case 'C':
            response.tagC = value;
            // A card number may come with the track's '=' and what follows it (the expiry);
            // only the number itself is kept.
            card.number = value.substr(0, value.find('='));
            break;
        case 'D':
            response.tagD = value;
            setTerminalId(dm, value);
            break;
        case 'H':
            response.tagH = value;
            card.textH = value;
            break;
        case 'I':
            response.tagI = value;
            result.transId = strictUInt32(value);
            dm.lastTransaction.transId = result.transId;
            break;
        case 'L':
            response.tagL = value;
            // The response keeps the bytes as received, while the shared result gets the converted
            // text; the same holds for T, u and v.
            result.errorMsg = utf8ToAnsi(value);
            break;
        case 'M':
            response.tagM = value;
            result.recordIndex = strictInt32(value);
            break;
        case 'P':
            // An empty value is fine here: indexing a const string at its size yields NUL, which
            // pinStsOf maps to 0. For w and x the same NUL gives false.
            response.cvm = value[0];
            result.pinSts = pinStsOf(response.cvm);
            break;
        case 'R':
            response.tagR = value;
            result.textR = value;
            break;
        case 'T':
            response.tagT = value;
            result.respMsg = utf8ToAnsi(value);
            break;
        case 'V':
            response.tagV = value;
            result.textV = value;
            break;
        case 'a':
            response.taga = value;
            card.aid = value;
            break;
        case 'c':
            response.tagc = value;
            result.amount = strictHundredths(value);
            break;
        case 'd':
            response.tagd = value;
            result.transCount = strictInt32(value);
            break;
        case 'e':
            response.tage = value;
            result.textE = value;
            break;
        case 'f':
            response.tagf = value;
            result.textF = value;
            break;
        case 'i':
            response.tagi = value;
            result.currencyCode = strictInt32(value);
            break;
        case 'k':
            response.tagk = value;
            result.amount2 = strictHundredths(value);
            break;
        case 'l':
            response.tagl = value;
            result.textSmallL = value;
            break;
        case 'm':
            response.tagm = value;
            result.amount3 = strictHundredths(value);
            break;
        case 'n':
            response.tagn = value;
            result.totalsText = value;
            break;
        case 's':
            response.tags = value;
            result.varSymbol = value;
            break;
        case 't':
            dateValue = value;
            break;
        case 'u':
            response.tagu = value;
            result.receiptCustomer = utf8ToAnsi(value);
            break;
        case 'v':
            response.tagv = value;
            result.receiptSeller = utf8ToAnsi(value);
            break;
        case 'w':
            response.flagW = value[0] == '1';
            break;
        case 'x':
            response.flagX = value[0] == '1';
            break;
        case 'z':
            response.tagz = value;
            result.textZ = value;
            break;
        default:
            break; // a tag this program does not use
        }
    }

    // An absent or short date falls back to the clock, so the result does not keep the date of an
    // earlier transaction.
    const DateTime date = dateValue.size() >= isoDateLength
                              ? textToDateTime(DT_ISO8601, dateValue, clock)
                              : clock.now();
    result.date = date;
    // Formatted from the DateTime rather than copied from the field, so the text has one form
    // whether the date came from the terminal or the clock.
    response.dateText = dateTimeToText(DT_NOW, date);
    result.dateText = response.dateText;

    // Runs even when no card field arrived, passing a card whose members were left at their
    // initial values.
    copyCardData(dm, card);
    return response;
}
