#include "exchange/RequestEndWarning.h"

#include "common/Conversions.h"
#include "exchange/WarningTexts.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

#include <cmath>

namespace {

constexpr unsigned warningFlags = MB_OK | MB_ICONWARNING | MB_TOPMOST;

std::string ansi(const std::string& utf8) {
    return codepage::utf8To1250(utf8);
}

// The amount as the boxes write it; a refund's sign is in its words, not in the number.
std::string amountText(double amount) {
    return formatAmount("%0.2f", std::fabs(amount));
}

const warningtext::MovedMoneyWords& wordsFor(int operation) {
    switch (operation) {
    case ttRefund:
        return warningtext::refund;
    case ttCancellation:
        return warningtext::cancellation;
    case ttReversalLast:
        return warningtext::reversal;
    default:
        return warningtext::payment;
    }
}

OperatorBox withPrinterChecks(OperatorBox box, int code) {
    // The money goes first, and the printer's checks go with it rather than in a second box.
    if (code == PAY_ERR_APP_UNDETECTED) {
        box.text += ansi(std::string("\r\n\r\n") + warningtext::printerText);
    }
    return box;
}

// The refund after a refused signature gave no money back.
OperatorBox refundAfterSignatureBox(const RequestEnding& ending) {
    const std::string before =
        std::string(warningtext::payment.before) + amountText(ending.moved->amount);
    if (ending.answerOutstanding) {
        // The purchase's answer was read: what the terminal still owes is the answer to the
        // refund (also when the operator stopped waiting for it). Whether the money went back
        // is unknown.
        return {ansi(warningtext::refundUnknownCaption),
                ansi(before + warningtext::refundUnknownAfter + "\r\n" +
                     warningtext::refundUnknownCheck),
                warningFlags};
    }
    return withPrinterChecks({ansi(warningtext::refundNotMadeCaption),
                              ansi(before + warningtext::refundNotMadeAfter), warningFlags},
                             ending.code);
}

} // namespace

std::optional<OperatorBox> requestEndBox(const RequestEnding& ending) {
    if (ending.moved && ending.refundAfterSignature) {
        return refundAfterSignatureBox(ending);
    }
    if (ending.code == 0) {
        return std::nullopt; // the register has the operation's own answer
    }
    if (ending.moved) {
        const warningtext::MovedMoneyWords& words = wordsFor(ending.moved->operation);
        const bool handOver = ending.moved->inDocumentHandOver;
        return withPrinterChecks({ansi(handOver ? words.handOverCaption : words.elsewhereCaption),
                                  ansi(words.before + amountText(ending.moved->amount) +
                                       (handOver ? words.handOverAfter : words.elsewhereAfter)),
                                  warningFlags},
                                 ending.code);
    }
    if (ending.code == PAY_ERR_APP_UNDETECTED) {
        return OperatorBox{ansi(warningtext::printerCaption), ansi(warningtext::printerText),
                           MB_TOPMOST | MB_ICONINFORMATION};
    }
    if (ending.answerOutstanding && movesMoney(ending.operation) &&
        ending.code != PAY_ERR_OPERATOR_ABORT) {
        return OperatorBox{ansi(warningtext::unknownCaption), ansi(warningtext::unknownText),
                           warningFlags};
    }
    return std::nullopt;
}

std::optional<MovedMoney> moneyMovedBy(const TransactionResult& result) {
    if (result.acceptSts != 1 || !movesMoney(result.transType)) {
        return std::nullopt;
    }
    return MovedMoney{result.transType, result.amount};
}
