// The terminal facade: every card-terminal operation of the program goes through here to the
// driver of the configured terminal type, read at each call.
#include "common/TextHelpers.h"
#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

namespace {

const char* const detectionErrorTitle = "Chyba detekcie platobného terminálu"; // UTF-8

// Never returns, so the two accessors below can dereference their pointer right after the check.
// The exception carries PAY_ERR_NO_TERMINAL, which callers can tell apart from a failed exchange.
[[noreturn]] void noDriver(const char* which) {
    throw payException(std::string("Terminal driver not available: ") + which, PAY_ERR_NO_TERMINAL);
}

} // namespace

// The driver pointer may be empty, so operations reach it through this accessor and get a
// payException instead of a null dereference. The hub keeps ownership; the reference must not
// outlive the driver.
GpDriver& TDM::gpDriver() {
    if (!gpTerminal) {
        noDriver("GP (ECR2)");
    }
    return *gpTerminal;
}

CsobDriver& TDM::csobDriver() {
    if (!csobTerminal) {
        noDriver("CSOB (PRSK05)");
    }
    return *csobTerminal;
}

// With writeResult false, resultWithheld_ is true for as long as the driver runs. No configured
// terminal counts as detected, while an unknown type is reported as not detected.
bool TDM::detectTerminal(bool writeResult) {
    resultWithheld_ = !writeResult;
    // Clears the flag on every way out, including exceptions that the catch below does not take.
    // It is declared outside the try, so the flag stays set while the message box is open. It
    // resets to false, not to the earlier value, so a nested call would end the withholding of the
    // outer one.
    struct Release {
        bool& withheld;
        ~Release() { withheld = false; }
    } release{resultWithheld_};
    try {
        switch (payConfig.type) {
        case TerminalType::NONE:
            return true;
        case TerminalType::GP:
            return gpDriver().detect();
        case TerminalType::CSOB:
            return csobDriver().detect();
        default:
            return false;
        }
    } catch (const payException& error) {
        // The GP driver's detect raises nothing itself, so for GP only a missing driver leads
        // here; for CSOB a failed exchange can as well. The UTF-8 title is converted because the
        // box takes Windows-1250 text.
        showMessageBox(nullptr, codepage::utf8To1250(detectionErrorTitle), error.messageAnsi(),
                       MB_OK | MB_ICONWARNING);
        return false;
    }
}

// Each protocol has its own configuration field, so setting one leaves the other type's version
// untouched. With any other type the call changes nothing.
void TDM::setProtocolVersion(const std::string& version) {
    if (payConfig.type == TerminalType::GP) {
        payConfig.protocol = version;
    } else if (payConfig.type == TerminalType::CSOB) {
        payConfig.protVersion = version;
    }
}

// Goes by the kind asked for, not by the configured type, so the version of the terminal not in
// use can be read too.
std::string TDM::protocolVersion(int kind) const {
    switch (kind) {
    case TerminalType::GP:
        return payConfig.protocol;
    case TerminalType::CSOB:
        return payConfig.protVersion;
    default:
        return std::string();
    }
}

// Zero can also mean that the configured type has no count, not just that the terminal holds no
// transactions.
int TDM::getTransactionCount() {
    if (payConfig.type != TerminalType::CSOB) {
        return 0;
    }
    // The count is in the result record; the driver's own answer tells nothing more.
    csobDriver().getTransactionCount();
    return result.transCount;
}

bool TDM::subtotalOrClosure(bool subtotal, bool print) {
    switch (payConfig.type) {
    case TerminalType::GP:
        return gpDriver().subtotalOrClosure(subtotal, print);
    case TerminalType::CSOB:
        return csobDriver().subtotalOrClosure(subtotal, print);
    default:
        return false;
    }
}

// The hint reaches only the GP driver. For CSOB, record 0 is the last transaction.
bool TDM::getLastTransaction(int typeHint) {
    switch (payConfig.type) {
    case TerminalType::GP:
        return gpDriver().getLastInfo(typeHint);
    case TerminalType::CSOB:
        return csobDriver().getTransactionData(0);
    default:
        return false;
    }
}

// The type is tested first, so with any other terminal the answer is false and a missing GP driver
// raises nothing.
bool TDM::recoverInterruptedPayment(int type, double amount, std::optional<DateTime> sent,
                                    const std::optional<KnownTransactions>& known) {
    return payConfig.type == TerminalType::GP &&
           gpDriver().recoverInterruptedPayment(type, amount, sent, known);
}

// Tests the pointer itself instead of calling gpDriver(), so a missing driver gives nothing rather
// than an exception.
std::optional<KnownTransactions> TDM::knownTransactions() {
    if (payConfig.type != TerminalType::GP || !gpTerminal) {
        return std::nullopt;
    }
    return gpTerminal->knownTransactions();
}

// Unlike the operations around it, this one returns true when no terminal type matches, so true
// does not prove that a record was read.
bool TDM::getTransactionData(int recordIndex) {
    switch (payConfig.type) {
    case TerminalType::GP:
        // ECR2 has no record index: it resends the information of the last transaction.
        return gpDriver().doTransaction(ttResendInfo, 4, 0, "", "", "", "", "", 0, 0);
    case TerminalType::CSOB:
        return csobDriver().getTransactionData(recordIndex);
    default:
        return true;
    }
}

// The CSOB driver's second amount is amount3 here, and amount2 is dropped: with 10, 2 and 1 it
// receives 10 and 1, while GP receives all three. GP gets neither transNumber nor text.
bool TDM::purchase(double amount, int transNumber, int flags, std::string reference, double amount2,
                   double amount3, std::string text) {
    switch (payConfig.type) {
    case TerminalType::GP:
        return gpDriver().purchase(amount, reference, flags, amount2, amount3);
    case TerminalType::CSOB:
        return csobDriver().purchase(amount, transNumber, flags, reference, amount3, text);
    default:
        return false;
    }
}

// For CSOB, amount2 is the cashback and amount3 the driver's second amount: 20, 50 and 1 arrive as
// a purchase of 20 with cashback 50 and second amount 1.
bool TDM::purchaseWithCashback(double amount, int transNumber, int flags, std::string reference,
                               double amount2, double amount3, std::string text) {
    switch (payConfig.type) {
    case TerminalType::GP:
        return gpDriver().purchaseWithCashback(amount, reference, flags, amount2, amount3);
    case TerminalType::CSOB:
        return csobDriver().purchaseWithCashback(amount, transNumber, flags, reference, amount2,
                                                 amount3, text);
    default:
        return false;
    }
}

bool TDM::withdrawal(double amount, int transNumber, int flags, std::string reference,
                     double /*amount2*/, double /*amount3*/, std::string text) {
    switch (payConfig.type) {
    case TerminalType::GP:
        return gpDriver().withdrawal(amount, flags);
    case TerminalType::CSOB:
        return csobDriver().withdrawal(amount, transNumber, flags, reference, text);
    default:
        return false;
    }
}

bool TDM::refund(double amount, std::string reference, int transNumber, int /*flags*/,
                 std::string text) {
    // The configured flags, whatever the caller passed: they say where the slips are printed.
    const int flags = payConfig.controlFlag;
    switch (payConfig.type) {
    case TerminalType::GP:
        return gpDriver().refund(amount, reference, flags);
    case TerminalType::CSOB:
        return csobDriver().refund(transNumber, amount, flags, text);
    default:
        return false;
    }
}

// The meaning of reference depends on the terminal: the sequence number of the cancelled
// transaction for GP, its authorization code for CSOB. Expiry and date matter only to GP. Nothing
// is returned, so callers learn the outcome from the hub's result or from an exception.
void TDM::cancelTransaction(double amount, int transNumber, std::string reference,
                            std::string cardExpiry, std::string date) {
    const int flags = payConfig.controlFlag;
    switch (payConfig.type) {
    case TerminalType::GP:
        gpDriver().cancel(amount, cardExpiry, reference, date, flags);
        break;
    case TerminalType::CSOB:
        // PRSK05 identifies the transaction by its authorization code.
        csobDriver().cancel(transNumber, flags, amount, reference);
        break;
    default:
        break;
    }
}

void TDM::reverseLast() {
    const int flags = payConfig.controlFlag;
    switch (payConfig.type) {
    case TerminalType::GP:
        gpDriver().reverseLast(flags);
        break;
    case TerminalType::CSOB:
        csobDriver().reverseLast(flags);
        break;
    default:
        break;
    }
}

std::string TDM::totalsReport(bool print) {
    switch (payConfig.type) {
    case TerminalType::GP:
        // The GP report is a QString and is converted to the 8-bit text that the CSOB driver
        // already returns.
        return codepage::qStringToAnsi(gpDriver().totalsReport(print));
    case TerminalType::CSOB:
        return csobDriver().totalsReport(print);
    default:
        return std::string();
    }
}
