/*
 * Turns the cash register's raw document into a card payment request where one is due.
 * parseInputFile locates the frame, sets the hub's document flags and obtains the card amount,
 * either from ESC P lines or, for a JSON document, through getAmountFromKelti. A nonzero amount
 * becomes a framed request with a variable symbol; otherwise the result is empty. The document
 * itself stays in inputDocument, and documentPending tells the caller whether it is to be printed,
 * so both are read after the call.
 */
#include "exchange/InputDocument.h"

#include "common/CLocaleFormat.h"
#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "common/JsonFlatReader.h"
#include "common/TextHelpers.h"
#include "exchange/EcrRequest.h"
#include "hub/UnitDM.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr char ESC = 0x1b;
const std::string documentEnd = "\x1b"
                                "e";

// Payment means k (1..8) counts as paid by card when [RB4700] currency_k is set.
double cardAmountOfPaymentLines(const std::string& text, std::size_t first, std::size_t end,
                                const std::array<bool, 8>& currency) {
    double amount = 0;
    for (int k = 1; k <= 8; ++k) {
        const std::string marker = {ESC, 'P', static_cast<char>('0' + k)};
        // The search runs over the whole text, so the test against end is what keeps payment lines
        // after the document's end mark out of the sum.
        for (std::size_t at = text.find(marker, first); at != std::string::npos && at < end;
             at = text.find(marker, at + marker.size())) {
            if (!currency[static_cast<std::size_t>(k - 1)]) {
                continue;
            }
            // The value ends at the line's LF, and also at the next command: without a line
            // end "ESC P2 12 ESC P3 5.00" would read as 1235.00.
            const std::size_t valueStart = at + marker.size();
            const std::size_t valueEnd = text.find_first_of(std::string("\n\x1b", 2), valueStart);
            amount += checkedStringToDouble(text.substr(valueStart, valueEnd == std::string::npos
                                                                        ? std::string::npos
                                                                        : valueEnd - valueStart));
        }
    }
    return amount;
}

bool isAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The symbol configured by [terminal] vs_mask: vs_length bytes (all when negative) from vs_start
// bytes after the mask's first byte, up to the first control character, letters and digits only.
std::string maskedSymbol(const std::string& text, std::size_t first, const PayConfig& config) {
    // An empty mask would match right at first, and bytes from the document's start would be taken
    // for the symbol.
    if (config.vsMask.empty()) {
        return {};
    }
    const std::size_t at = text.find(config.vsMask, first);
    if (at == std::string::npos) {
        return {};
    }
    // Computed signed because the configured offset may point before the mask: a mask at 10 with
    // vsStart -3 starts at 7, while -12 gives -2 and no symbol instead of a huge unsigned
    // position.
    const std::int64_t start = static_cast<std::int64_t>(at) + config.vsStart;
    if (start < 0 || start >= static_cast<std::int64_t>(text.size())) {
        return {};
    }
    const std::size_t from = static_cast<std::size_t>(start);
    const std::size_t available = text.size() - from;
    const std::size_t length = config.vsLength < 0
                                   ? available
                                   : std::min(available, static_cast<std::size_t>(config.vsLength));
    std::string symbol;
    for (std::size_t i = from; i < from + length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            break;
        }
        if (isAsciiAlnum(c)) {
            symbol += static_cast<char>(c);
        }
    }
    return symbol;
}

// The variable symbol of a receipt: the caret field "^I" ... "^k", else the mask field; then only
// digits (vs_isnum) or only letters and digits.
std::string variableSymbol(const std::string& text, std::size_t first, const PayConfig& config) {
    std::string raw;
    const std::size_t caret = text.find("^I", first);
    // A match guarantees that caret + 2 is within the text, so the subtraction cannot wrap; the
    // two bytes required are the room for the closing mark.
    if (caret != std::string::npos && text.size() - (caret + 2) >= 2) {
        const std::size_t close = text.find("^k", caret + 2);
        if (close != std::string::npos) {
            raw = text.substr(caret + 2, close - caret - 2);
        }
    }
    // An empty caret field falls back to the mask too. One that has content but loses all of it in
    // the filter below does not: with vsIsNum, a field holding abc yields an empty symbol, and
    // parseInputFile generates one.
    if (raw.empty()) {
        raw = maskedSymbol(text, first, config);
    }
    std::string symbol;
    for (char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (config.vsIsNum ? (u >= '0' && u <= '9') : isAsciiAlnum(u)) {
            symbol += c;
        }
    }
    return symbol;
}

// "PaymentIdx" as a whole decimal integer, from a JSON number or a string of digits.
int paymentIndex(const QString& text) {
    const std::optional<int> index = clocale::parseInt(text.toStdString());
    if (!index) {
        throw std::invalid_argument("PaymentIdx is not an integer");
    }
    return *index;
}

} // namespace

bool hasReceiptPrefix(const std::string& head, const std::array<std::string, 2>& pair) {
    return head == pair[0] || head == pair[1];
}

// Takes the text by value because a missing end mark is appended to it. A returned string is the
// request to run; an empty one means there is nothing to charge.
std::string TDM::parseInputFile(std::string requestText) {
    const std::size_t first = requestText.find(ESC);
    if (first == std::string::npos) {
        throw payException("Input file is not valid", PAY_ERR_BAD_REQUEST);
    }
    try {
        const std::string head = requestText.substr(first, 2);
        docKindA = commandLetterIn(head, HeaderConstants::cmdLetterSetA);
        docKindB = commandLetterIn(head, HeaderConstants::cmdLetterSetB);
        docKindC = commandLetterIn(head, HeaderConstants::cmdLetterSetC);
        docKindD = commandLetterIn(head, HeaderConstants::cmdLetterSetD);
        documentPending = false;
        docHasCardPayment = false;

        // Without an end mark the rest of the text is the document. For five bytes ESC n abc the
        // text grows to seven and end becomes 5, so inputDocument is closed like any other.
        std::size_t end = requestText.find(documentEnd, first);
        if (end == std::string::npos) {
            requestText += documentEnd;
            end = requestText.size() - documentEnd.size();
        }
        inputDocument = requestText.substr(first, end + documentEnd.size() - first);

        double amount = 0;
        std::string symbol;
        if (head == "\x1b{") {
            // Has to be set before the call: getAmountFromKelti leaves it alone for receipts and
            // unreadable JSON and clears it for a foreign format, which is how the two false
            // results are told apart below.
            documentPending = true;
            const bool read = getAmountFromKelti(inputDocument, amount);
            // A receipt block that cannot be read must not go to the printer as paid by card
            // while no money was taken; a foreign format (which clears documentPending) is
            // refused by the request execution with its own message.
            if (!read && documentPending) {
                throw std::runtime_error("the receipt block cannot be read");
            }
        } else {
            // Other documents keep an amount of 0, so they are passed on for printing without a
            // payment.
            if (hasReceiptPrefix(head, HeaderConstants::receiptStartCommands)) {
                amount = cardAmountOfPaymentLines(requestText, first, end, config().currency);
                symbol = variableSymbol(requestText, first, config());
            }
            documentPending = true;
        }

        // The tolerance absorbs rounding left by adding doubles, such as lines that cancel out. A
        // ^P20 found from the first ESC on suppresses the request, while the document stays
        // pending.
        if (std::fabs(amount) > 0.001 && requestText.find("^P20", first) == std::string::npos) {
            docHasCardPayment = true;
            // The sign of the sum decides, not of single lines: 10.00 and -12.50 give -2.50, a
            // refund, and the amount is passed on with its sign.
            const int type = amount < 0 ? ttRefund : ttPurchase;
            // JSON receipts always get the generated symbol, since only the ESC P branch fills one
            // in.
            if (symbol.empty()) {
                symbol = "VSRB" + dateTimeToText(DT_YYYYMMDDHHMMSS, clock().now());
            }
            return buildEcrRequestJson(symbol, amount, type, config().controlFlagZero);
        }
        return {};
    } catch (...) {
        // Replaces whatever was thrown, including the frame errors of getAmountFromKelti, with one
        // message. Flags and inputDocument set before the failure keep their values.
        throw payException("Input file is not valid", PAY_ERR_BAD_REQUEST);
    }
}

// Returns false for a foreign format or for content that fails to read, with amount 0 in both
// cases; a missing frame mark throws instead.
bool TDM::getAmountFromKelti(const std::string& text, double& amount) {
    const std::size_t start = text.find("\x1b{");
    if (start == std::string::npos) {
        throw payException("JSON - bad start of file <ESC>{ not found (getAmountFromKelti())",
                           PAY_ERR_BAD_REQUEST);
    }
    const std::size_t end = text.find(documentEnd, start);
    if (end == std::string::npos) {
        throw payException("JSON - bad end of file <ESC>e not found", PAY_ERR_BAD_REQUEST);
    }
    // A zero byte ends the text, as it ends the platform's 8-bit strings.
    const std::string json = text.substr(start + 1, end - start - 1).c_str();
    amount = 0;
    try {
        JsonFlatReader reader(codepage::ansiToQString(json));
        reader.load();
        if (reader.find(QStringLiteral("ReceiptFormat"), true) !=
            QString::fromStdString(ecrIdentity.receiptFormat)) {
            documentPending = false;
            docKindA = false;
            docKindC = false;
            return false;
        }
        const QString type = reader.find(QStringLiteral("ReceiptType"), true);
        // This type is a payment request itself, so there is no document to print and no amount to
        // work out.
        if (type == QStringLiteral("PT")) {
            documentPending = false;
            docKindA = false;
            docKindC = false;
        } else if (type == QStringLiteral("QR")) {
            documentPending = true;
            docKindA = false;
            docKindC = true;
        } else if (type == QStringLiteral("PD") || type == QStringLiteral("UF")) {
            const QString payment = QStringLiteral("Payment");
            // No element count is used: the loop ends at the first entry whose PaymentIdx comes
            // back empty.
            for (int i = 0;; ++i) {
                const QString index =
                    reader.arrayItemValue(payment, QStringLiteral("PaymentIdx"), i);
                if (index.isEmpty()) {
                    break;
                }
                const int n = paymentIndex(index);
                // JSON indexes are one higher than the ESC P numbers: PaymentIdx 3 reads
                // currency[1], the same switch as ESC P2. The range test keeps the array access
                // within its eight entries.
                if (n >= 2 && n <= 9 && config().currency[static_cast<std::size_t>(n - 2)]) {
                    amount += checkedTextToDouble(
                        reader.arrayItemValue(payment, QStringLiteral("PaymentAmount"), i));
                }
            }
        }
        // Types not listed above also end here, with amount 0 and the flags unchanged.
        return true;
    } catch (...) {
        writeLog(text, HeaderConstants::LOG_ERROR);
        // Drops a partial sum: if the second payment fails to convert, the first one's amount must
        // not be charged alone.
        amount = 0;
        return false;
    }
}
