/*
 * Runs the terminal tests of the settings window: a connection check and a single operation chosen
 * by the operator. Both check the fields first, then take the hub's operation guard, aim the
 * terminal link at the values typed in the window and let the hub do the work. The hub leaves its
 * answer in its result, which showTerminalResponse copies into the form. On the way out the link
 * returns to the values in force, so a test doesn't need a Save.
 */
#include "settings/TerminalBench.h"

#include "common/CLocaleFormat.h"
#include "common/Conversions.h"
#include "common/TextHelpers.h"
#include "hub/LinkAimBack.h"
#include "hub/OperationGuard.h"
#include "hub/ReceiptTexts.h"
#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "settings/SettingsChecks.h"
#include "settings/SettingsModel.h"
#include "shared/CodePage.h"

namespace {

QString text(const std::string& ansi) {
    return codepage::ansiToQString(ansi);
}

std::string ansi(const QString& text) {
    return codepage::qStringToAnsi(text);
}

// A number as the closure page shows it: the shortest form, '.' as the point.
QString general(double value) {
    // Fifteen significant digits keep binary rounding out of sight: 12.50 shows as 12.5, and 0.1 +
    // 0.2 as 0.3 instead of 0.30000000000000004.
    return QString::fromStdString(clocale::printDouble("%.15g", value));
}

QString dateText(DateTime value) {
    return QString::fromStdString(dateTimeToText(DT_NOW, value));
}

// Asks the last transaction of a GP terminal (the hint of the ECR2 query).
constexpr int lastTransactionHint = 100;

} // namespace

// Copies what hub.result already holds and asks the terminal nothing, so a query has to come
// first. It also overwrites the fields a cancellation is sent from (EditTransId,
// EditLastIdentifier, OrigDate): after each response they name the transaction just shown.
void showTerminalResponse(const TDM& hub, SettingsForm& f) {
    const TransactionResult& r = hub.result;
    const std::string customer = customerReceiptText(hub);
    const std::string seller = sellerReceiptText(hub);
    f.MemoReceipt.clear();
    f.MemoClosure.clear();
    f.LabelResponseMessage = text(r.respMsg);
    f.MemoReceipt = text(customer + "\r\n******** [ Seller ] ********\r\n" + seller);
    const CloseInfo& close = r.close;
    f.MemoClosure =
        QStringList{QStringLiteral("From Date: ") + dateText(close.prevDate),
                    QStringLiteral("To Date: ") + dateText(close.closeDate),
                    QStringLiteral("Number: ") + text(close.number),
                    QStringLiteral("Cash count: ") + QString::number(close.count1),
                    QStringLiteral("Cash amount: ") + general(close.amount1),
                    QStringLiteral("CashLess count: ") + QString::number(close.billCount),
                    QStringLiteral("CashLess amount: ") + general(close.billAmount)}
            .join(QStringLiteral("\r\n"));
    f.EditRespMsg = text(r.respMsg);
    f.EditLine1 = text(r.infoMsg);
    f.EditLine2 = text(r.infoLine2);
    f.EditLine3 = text(r.cardLabel);
    f.EditErrorMsg = text(r.errorMsg);
    f.EditAuthCode = text(r.authCode);
    // The reference a cancellation sends: ECR2 names the transaction by its sequence number,
    // PRSK05 by its authorization code.
    f.EditLastIdentifier = text(hub.config().type == TerminalType::GP ? r.seqNumber : r.authCode);
    f.EditTransTime = dateText(r.date);
    f.EditTransId = QString::number(r.transId);
    f.ComboBoxAuthorized = r.acceptSts != 0 ? 1 : 0;
    // The combo has entries for 0 to 2 only; another status, such as 7, becomes -1, which selects
    // nothing.
    f.ComboBoxPin = r.pinSts >= 0 && r.pinSts <= 2 ? r.pinSts : -1;
    f.EditSendData = text(r.requestText);
    // Kept as a date value beside the text in EditTransTime, because runOperation formats it anew
    // for the cancellation.
    f.OrigDate = r.date;
    f.EditCardExpiration = text(r.card.expiration);
    f.EditCardNumber = text(r.card.number);
    f.EditApp = text(r.card.appPrefName);
    f.EditAid = text(r.card.aid);
    f.EditCardType = text(r.card.type);
    f.LabelTerminal_ID = text(hub.config().terminalId);
    f.EditTermID = f.LabelTerminal_ID;
}

// The combo's index is itself the flag; -1 (nothing selected) falls back to the configured one.
// That one is taken without the 4 the loader adds, so the box alone decides about posToEcr: a flag
// held in memory as 6 for a stored 2 counts as 2 here, and a ticked box adds the bit once, not
// twice.
int benchOperationFlags(const TDM& hub, const SettingsForm& f) {
    const int flag = f.ComboBoxCtrlFlag >= 0 ? f.ComboBoxCtrlFlag : fileControlFlag(hub.config());
    return f.CheckBoxFromPosToEcr ? flag + ControlFlag::posToEcr : flag;
}

TerminalBench::TerminalBench(TDM& hub) : hub_(hub) {}

std::optional<FieldProblem> TerminalBench::BtnConnectClick(SettingsForm& f) {
    if (auto bad = firstBadField(f, terminalTestFields())) {
        return bad;
    }
    enum class Outcome { notConnected, detected, notDetected } outcome;
    const std::string host = ansi(f.EditHost);
    {
        OperationGuard guard(hub_.operations());
        if (!guard.acquired()) {
            showOperationBusyBox();
            // An empty result means only that no field was bad; a busy hub returns it too, after
            // its own box.
            return std::nullopt;
        }
        // The button comes back and the link closes however the detection ends; a button left
        // disabled could only be revived by a restart.
        struct Restore {
            TerminalBench& bench;
            ~Restore() {
                bench.hub_.disconnectTerminal();
                if (bench.setConnectEnabled) {
                    bench.setConnectEnabled(true);
                }
            }
        };
        if (setConnectEnabled) {
            setConnectEnabled(false);
        }
        // Made before the link is closed: the link goes back on the values in force after it.
        const TerminalLinkAimBack aimBack(hub_);
        // Locals are destroyed in reverse order: this one closes the link and revives the button,
        // then aimBack re-aims the link, and the guard is released last, so no other operation
        // gets in between.
        const Restore restore{*this};
        aimAtWindow(f);
        // A failed detection never reaches showTerminalResponse, so without this the old receipt
        // would stay beside the new outcome.
        f.MemoReceipt.clear();
        f.MemoClosure.clear();
        // The connection is tried before the detection, so that an unreachable address and a
        // device that doesn't answer as a terminal get different boxes.
        if (!hub_.isTerminalAlive(false)) {
            outcome = Outcome::notConnected;
        } else if (hub_.detectTerminal()) {
            outcome = Outcome::detected;
            // Fills hub.result, which the next call displays.
            hub_.getLastTransaction(lastTransactionHint);
            showTerminalResponse(hub_, f);
        } else {
            outcome = Outcome::notDetected;
        }
    }
    // The outcome waits for the operator with the link closed and the guard free.
    switch (outcome) {
    case Outcome::notConnected:
        // Only the literals are UTF-8 and need converting; host is already in ANSI bytes and is
        // appended after the conversion.
        showMessageBox(owner, codepage::utf8To1250("Zariadenie nepripojené"),
                       codepage::utf8To1250("Nebolo vytvorené TCP spojenie so zariadením na "
                                            "adrese ") +
                           host,
                       MB_OK | MB_ICONWARNING);
        break;
    case Outcome::detected:
        showMessageBox(owner, codepage::utf8To1250("Detekcia terminálu"),
                       codepage::utf8To1250("Terminál zdetekovaný na adrese ") + host,
                       MB_OK | MB_ICONINFORMATION);
        break;
    case Outcome::notDetected:
        showMessageBox(owner, codepage::utf8To1250("Detekcia terminálu"),
                       codepage::utf8To1250("TCP spojenie vytvorené\r\nTerminál nezdetekovaný"),
                       MB_OK | MB_ICONWARNING);
        break;
    }
    return std::nullopt;
}

// The bench's fields as the operation takes them, converted before the guard is taken: a field
// that does not convert stops Send without touching the link or the guard.
struct TerminalBench::SendInputs {
    int flags = 0;
    double amount = 0;
    double cash = 0;
    double meal = 0;
    int transId = 0;
    int recordIndex = 0;
};

std::optional<FieldProblem> TerminalBench::ButtonSendPacketClick(SettingsForm& f) {
    if (auto bad = firstBadField(f, terminalTestFields())) {
        return bad;
    }
    SendInputs in;
    in.flags = benchOperationFlags(hub_, f);
    in.amount = fieldAmount(f.EditAmount);
    in.cash = fieldAmount(f.EditCash);
    in.meal = fieldAmount(f.EditMeal);
    // The facade carries the number as an int; PRSK05 sends it back as the unsigned tag I.
    in.transId = static_cast<int>(fieldUnsigned(f.EditTransId));
    // EditLastInfo counts as a record index only for this query; for the others it isn't
    // converted, whatever it contains.
    in.recordIndex = f.ComboBoxTrans == benchTransData ? fieldInt(f.EditLastInfo) : 0;

    OperationGuard guard(hub_.operations());
    if (!guard.acquired()) {
        showOperationBusyBox();
        return std::nullopt;
    }
    // Declared after the guard and so destroyed before it: the link is back on its values while
    // other operations are still kept out.
    const TerminalLinkAimBack aimBack(hub_);
    aimAtWindow(f);
    runOperation(f, in);
    return std::nullopt;
}

// Expects checked fields, a held guard and a TerminalLinkAimBack already made by the caller; it
// restores nothing itself.
void TerminalBench::aimAtWindow(const SettingsForm& f) {
    hub_.configureTerminalLink(ansi(f.EditHost), fieldInt(f.EditPort), fieldInt(f.EditConnTimeout),
                               fieldInt(f.EditReadTimeout), fieldInt(f.EditScanTimeout));
}

void TerminalBench::runOperation(SettingsForm& f, const SendInputs& in) {
    const int flags = in.flags;
    const double amount = in.amount;
    const double cash = in.cash;
    const double meal = in.meal;
    // An ID above 2147483647 is negative here: 4294967295 arrives as -1, the same 32 bits.
    const int transId = in.transId;
    const int recordIndex = in.recordIndex;
    // Outlasts the operation, unlike the link's aim: it stays until settingsClosed puts back the
    // version in force.
    hub_.setProtocolVersion(ansi(f.EditProtVersion));
    // These texts are read before the operation, since showTerminalResponse replaces the
    // identifier and the date with those of the new response.
    const std::string lastIdentifier = ansi(f.EditLastIdentifier);
    const std::string varSymbol = ansi(f.EditVarSymbol);
    const std::string expiration = ansi(f.EditExpiration);
    const std::string origDate = dateTimeToText(DT_YYYYMMDD, f.OrigDate);
    // Stands only until showTerminalResponse writes the hub's message over it.
    f.EditRespMsg = QString::fromUtf8("Terminal nezdetekovaný.");

    switch (f.ComboBoxTrans) {
    // Subtotal and closure share one hub call; its first argument tells them apart, true for the
    // subtotal.
    case benchSubtotal:
        hub_.subtotalOrClosure(true, false);
        break;
    case benchClosure:
        hub_.subtotalOrClosure(false, false);
        break;
    case benchPurchase:
        hub_.purchase(amount, 0, flags, varSymbol, 0, meal, "");
        break;
    // Cash and meal amounts are not passed on here, even when their fields are filled.
    case benchWithdrawal:
        hub_.withdrawal(amount, 0, flags, varSymbol, 0, 0, "");
        break;
    case benchPurchaseCashback:
        hub_.purchaseWithCashback(amount, 0, flags, varSymbol, cash, meal, "");
        break;
    case benchReversalLast:
        hub_.reverseLast();
        break;
    case benchCancelation:
        // The fields still describe the transaction shown last, unless the operator typed over
        // them, so this cancels that one.
        hub_.cancelTransaction(amount, transId, lastIdentifier, expiration, origDate);
        break;
    case benchRefund:
        hub_.refund(amount, varSymbol, transId, flags, "");
        break;
    case benchTransData:
        hub_.getTransactionData(recordIndex);
        break;
    case benchTransCount:
        hub_.getTransactionCount();
        break;
    // Shares the default branch: with nothing selected, Send queries the last transaction and
    // starts no payment.
    case benchResendInfo:
    default: // nothing selected
        hub_.getLastTransaction(lastTransactionHint);
        break;
    }
    // Reached from each case, so the form shows what the hub holds after a failed operation too.
    showTerminalResponse(hub_, f);
    f.pgcConfig = tsOutput;
}
