#include "exchange/RequestEndWarning.h"

#include "common/Conversions.h"
#include "hub/TransactionResult.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

namespace {

// Our own texts in Windows-1250, converted once from this UTF-8 source.
struct WarningTexts {
    static std::string ansi(const char* utf8) { return codepage::utf8To1250(utf8); }

    std::string unknownCaption = ansi("Neznámy výsledok platby");
    std::string unknownText =
        ansi("Výsledok platby nie je známy: terminál požiadavku prijal, ale jeho odpoveď sa "
             "nepodarilo prečítať.\r\nZákazník mohol zaplatiť. Pred opakovaním platby "
             "skontrolujte poslednú transakciu na termináli.");
    std::string paidCaption = ansi("Doklad schválenej platby nebol odovzdaný");
    std::string paidTextBefore = ansi("Platba kartou ");
    std::string paidTextAfter = ansi(" EUR bola schválená, ale jej doklad sa nepodarilo "
                                     "odovzdať na tlač.\r\n\r\nZákazník už zaplatil. Platbu "
                                     "neopakujte.");
    std::string paidElsewhereCaption = ansi("Požiadavka schválenej platby zlyhala");
    std::string refundUnknownCaption = ansi("Neznámy výsledok vrátenia platby");
    std::string refundUnknownAfter =
        ansi(" EUR bola schválená a terminál prijal jej vrátenie, ale jeho odpoveď sa nepodarilo "
             "prečítať.\r\nNie je známe, či zákazníkovi boli peniaze vrátené. Skontrolujte "
             "poslednú transakciu na termináli.");
    std::string paidElsewhereAfter = ansi(" EUR bola schválená, ale spracovanie požiadavky sa "
                                          "nepodarilo dokončiť.\r\n\r\nZákazník už zaplatil. "
                                          "Platbu neopakujte.");
    std::string printerCaption = ansi("Chyba detekcie tlačiarne alebo tlačového manažéra");
    std::string printerText =
        ansi("- skotroľujte stav tlačiarne\r\n- skontroľujte stav tlačového manažéra");
};

const WarningTexts& texts() {
    static const WarningTexts built;
    return built;
}

constexpr unsigned warningFlags = MB_OK | MB_ICONWARNING | MB_TOPMOST;

} // namespace

std::optional<OperatorBox> requestEndBox(const RequestEnding& ending) {
    const WarningTexts& t = texts();
    const bool printer = ending.code == PAY_ERR_APP_UNDETECTED;
    if (ending.paid && ending.answerOutstanding) {
        // The purchase's answer was read: what the terminal still owes is the answer to the
        // refund that followed a refused signature (also when the operator stopped waiting for
        // it). Whether the money went back is unknown.
        return OperatorBox{t.refundUnknownCaption,
                           t.paidTextBefore + formatAmount("%0.2f", ending.paid->amount) +
                               t.refundUnknownAfter,
                           warningFlags};
    }
    if (ending.paid) {
        // The money is known to be taken: that goes first, and the printer's checks go with it
        // rather than in a second box.
        const bool handOver = ending.paid->inDocumentHandOver;
        std::string text = t.paidTextBefore + formatAmount("%0.2f", ending.paid->amount) +
                           (handOver ? t.paidTextAfter : t.paidElsewhereAfter);
        if (printer) {
            text += "\r\n\r\n" + t.printerText;
        }
        return OperatorBox{handOver ? t.paidCaption : t.paidElsewhereCaption, text, warningFlags};
    }
    if (printer) {
        return OperatorBox{t.printerCaption, t.printerText, MB_TOPMOST | MB_ICONINFORMATION};
    }
    if (ending.answerOutstanding && movesMoney(ending.operation) &&
        ending.code != PAY_ERR_OPERATOR_ABORT) {
        return OperatorBox{t.unknownCaption, t.unknownText, warningFlags};
    }
    return std::nullopt;
}

std::optional<double> cardPaymentTaken(const TransactionResult& result) {
    if (result.acceptSts != 1) {
        return std::nullopt;
    }
    if (result.transType != ttPurchase && result.transType != ttPurchaseCashback) {
        return std::nullopt;
    }
    return result.amount;
}
