#include "shell/TrayCommands.h"

#include "common/DebugLog.h"
#include "hub/Journal.h"
#include "hub/OperationGuard.h"
#include "hub/Qrconfig.h"
#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "platform/TrayStatus.h"
#include "printing/PrintFrames.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "shell/InfoReport.h"
#include "shell/PrinterAccess.h"
#include "shell/ProgramStart.h"
#include "shell/ServiceSupport.h"
#include "shell/TrayDialogs.h"

#include <algorithm>
#include <exception>
#include <optional>

const char* const printerBoxCaption = "Chyba detekcie tlačiarne alebo tlačového manažéra";
const char* const makerFirmName = "Lumira Pay s.r.o.";

namespace {

const char* const refundErrorCaption = "Chyba pri vrátení platby";

// Takes the guard for a command; false (after the busy box) when another operation holds it.
bool acquiredOrBusy(const OperationGuard& guard) {
    if (!guard.acquired()) {
        showOperationBusyBox();
        return false;
    }
    return true;
}

void warning(const char* captionUtf8, const payException& error) {
    trayTaskDialog(captionUtf8, error.messageAnsi(), MB_OK | MB_ICONWARNING);
}

} // namespace

std::string terminalAddressText(const TDM& hub) {
    return hub.config().host + " : " + std::to_string(hub.config().port);
}

TrayCommands::TrayCommands(TDM& hub, const QrConfig& qrSettings, PrinterAccess& printer,
                           TrayWindows& windows, std::filesystem::path programPath)
    : hub_(hub), qrSettings_(qrSettings), printer_(printer), windows_(windows),
      programPath_(std::move(programPath)) {}

void TrayCommands::TrayMnuSalesClick() {
    DisabledItems items(windows_, TrayCommandItem::TrayMnuSales);
    OperationGuard guard(hub_.operations());
    if (!acquiredOrBusy(guard)) {
        return;
    }
    std::string report;
    std::optional<payException> failure;
    try {
        report = hub_.totalsReport(true);
    } catch (const payException& error) {
        failure = error;
    }
    guard.release();
    if (failure) {
        warning(refundErrorCaption, *failure);
    }
    if (report.empty()) {
        const std::string connection = "Terminal ID:\t" + hub_.config().terminalId + "\r\n" +
                                       "Terminal IP:\t" + terminalAddressText(hub_) + "\r\n\n";
        trayStatusService().setTrayImage(TRAY_ERROR);
        trayTaskDialog(terminalCaption, connection + "Connecting Error",
                       MB_CANCELONLY | MB_ICONWARNING);
        return;
    }
    trayStatusService().setTrayImage(TRAY_IDLE);
    windows_.showTerminalReport(codepage::utf8To1250("Obraty terminálu"), report);
}

void TrayCommands::LastTransactionClick() {
    DisabledItems items(windows_, TrayCommandItem::LastTransaction);
    OperationGuard guard(hub_.operations());
    if (!acquiredOrBusy(guard)) {
        return;
    }
    // The merchant's slip as the 8-bit text it is built from (the report window converts it).
    std::string slip = hub_.cardReceiptText(SLIP_MERCHANT);
    if (slip.empty()) {
        // Nothing ran since the start: the terminal still knows its last transaction.
        hub_.getLastTransaction(ttInferred);
        slip = hub_.cardReceiptText(SLIP_MERCHANT);
    }
    guard.release();
    if (slip.empty()) {
        trayTaskDialogUtf8(terminalCaption, "Posledná transakcia nenačítaná",
                           MB_OK | MB_ICONWARNING);
        return;
    }
    trayStatusService().setTrayImage(TRAY_IDLE);
    windows_.showTerminalReport(codepage::utf8To1250("Posledná transakcia"), slip);
}

void TrayCommands::VytlaobratyterminaluPosClick() {
    printTotalsCommand(TrayCommandItem::VytlaobratyterminaluPos, true, true, false);
}

void TrayCommands::VytlauzvierkuterminluPosClick() {
    printTotalsCommand(TrayCommandItem::VytlauzvierkuterminluPos, false, true, false);
}

void TrayCommands::VytlaobratterminluLzClick() {
    printTotalsCommand(TrayCommandItem::VytlaobratterminluLz, true, false, true);
}

void TrayCommands::VytlauzvierkuterminluLzClick() {
    printTotalsCommand(TrayCommandItem::VytlauzvierkuterminluLz, false, false, true);
}

void TrayCommands::printTotalsCommand(TrayCommandItem item, bool subtotal, bool onTerminal,
                                      bool checkFirst) {
    DisabledItems items(windows_, item);
    OperationGuard guard(hub_.operations());
    if (!acquiredOrBusy(guard)) {
        return;
    }
    if (checkFirst && !printer_.checkPrinter(true, true)) {
        return;
    }
    printTotals(subtotal, onTerminal, guard);
}

void TrayCommands::printTotals(bool subtotal, bool onTerminal, OperationGuard& guard) {
    try {
        if (onTerminal || hub_.config().controlFlagZero) {
            // With control_flag 0 no slip goes to the print manager: the terminal prints.
            if (!subtotal) {
                // The turnover before the closure goes to the journal; the closure's own slip
                // is on the terminal's paper.
                hub_.subtotalOrClosure(true, false);
                journalLastReceipt(hub_);
            }
            hub_.subtotalOrClosure(subtotal, true);
            return;
        }
        if (!hub_.subtotalOrClosure(subtotal, false)) {
            return; // refused (an ECR2 closure the operator did not confirm) or failed
        }
        if (!subtotal) {
            journalLastReceipt(hub_);
        }
        // An empty text still goes as a frame: the print manager feeds the paper.
        printer_.handOverDocument(slipDocument(sellerReceiptText(hub_)));
    } catch (const payException& error) {
        guard.release();
        trayBox(terminalCaption, error.messageAnsi(), MB_TOPMOST | MB_ICONWARNING);
    }
}

void TrayCommands::PrintMerchantClick() {
    printCopyCommand(TrayCommandItem::PrintMerchant, true);
}

void TrayCommands::PrintCustomerClick() {
    printCopyCommand(TrayCommandItem::PrintCustomer, false);
}

void TrayCommands::printCopyCommand(TrayCommandItem item, bool merchantCopy) {
    DisabledItems items(windows_, item);
    OperationGuard guard(hub_.operations());
    if (!acquiredOrBusy(guard)) {
        return;
    }
    if (!printer_.checkPrinter(true, true)) {
        return;
    }
    const bool ok = printTerminalSlip(merchantCopy, guard);
    guard.release();
    if (!ok) {
        trayTaskDialogUtf8(
            receiptFailedCaption,
            "Nepodarilo sa načítať z platobného terminálu\r\núdaje poslednej transakcie.",
            MB_OK | MB_ICONWARNING);
    }
}

bool TrayCommands::printTerminalSlip(bool merchantCopy, OperationGuard& guard) {
    if (!printer_.checkPrinter(false, false)) {
        guard.release();
        trayBoxUtf8(printerBoxCaption,
                    "Aplikácia RB4700 - eKASA nenájdená\r\n\r\nVytlačiť doklad na platobnom "
                    "termináli?",
                    MB_TOPMOST | MB_ICONWARNING);
        return true;
    }
    const std::string slip = hub_.lastTransactionSlip(merchantCopy);
    if (slip.empty()) {
        return false;
    }
    printer_.handOverDocument(slipDocument(slip));
    return true;
}

void TrayCommands::LastStornoClick() {
    DisabledItems items(windows_, TrayCommandItem::LastStorno);
    OperationGuard guard(hub_.operations());
    if (!acquiredOrBusy(guard)) {
        return;
    }
    if (!printer_.checkPrinter(false, true)) {
        return;
    }
    // The guard stays held across the question: a request processed while it is open would
    // become the last transaction that a Yes reverses.
    if (trayTaskDialogUtf8("Storno poslednej transakcie",
                           "Ste si istý že chcete vystornovať poslednú platbu?",
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        return;
    }
    try {
        hub_.reverseLast();
    } catch (const payException& error) {
        guard.release();
        warning(refundErrorCaption, error);
        return;
    }
    // The reversal is done: its slip reaches the journal whatever the printing does.
    std::optional<payException> failure;
    std::exception_ptr otherFailure;
    try {
        printer_.printCardReceipts(true, true);
    } catch (const payException& error) {
        failure = error;
    } catch (...) {
        otherFailure = std::current_exception();
    }
    try {
        journalLastReceipt(hub_);
    } catch (const payException& error) {
        if (!failure) {
            failure = error;
        }
    }
    guard.release();
    if (otherFailure) {
        std::rethrow_exception(otherFailure);
    }
    if (failure) {
        showReceiptFailedBox(*failure);
    }
}

void TrayCommands::CancelationClick() {
    cancelationCommand(TrayCommandItem::Cancelation, 0);
}

void TrayCommands::VrateniePlatbyClick() {
    cancelationCommand(TrayCommandItem::VrateniePlatby, 1);
}

void TrayCommands::cancelationCommand(TrayCommandItem item, int mode) {
    DisabledItems items(windows_, item);
    {
        OperationGuard guard(hub_.operations());
        if (!acquiredOrBusy(guard)) {
            return;
        }
        if (!printer_.checkPrinter(false, true)) {
            return;
        }
    }
    if (!dialogOpen_) {
        // The window takes the guard itself around its terminal operation.
        dialogOpen_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{dialogOpen_};
        windows_.showCancelation(mode);
    }
    OperationGuard guard(hub_.operations());
    if (!guard.acquired()) {
        // Only an operation suspended below this command can hold it; the result record is
        // that operation's now, which journals its own receipt.
        writeLog("Journal after the storno/refund window skipped: another operation is running",
                 HeaderConstants::LOG_ERROR);
        return;
    }
    journalLastReceipt(hub_);
}

void TrayCommands::PripojTerminalClick() {
    DisabledItems items(windows_, TrayCommandItem::PripojTerminal);
    OperationGuard guard(hub_.operations());
    if (!acquiredOrBusy(guard)) {
        return;
    }
    std::string text = codepage::utf8To1250("Terminál na IP adrese ") + hub_.config().host + ": " +
                       std::to_string(hub_.config().port);
    // The link is not left open behind the search, also when the query raises.
    struct Disconnect {
        TDM& hub;
        ~Disconnect() {
            if (hub.isConnected(hub.IdTCPClientTerm)) {
                hub.disconnectTerminal();
            }
        }
    } disconnect{hub_};
    const bool alive = hub_.isTerminalAlive(false);
    if (alive) {
        // Reads what the terminal knows of its last transaction (the slips and the menu use it).
        hub_.getLastTransaction(ttInferred);
    }
    guard.release();
    if (!alive) {
        trayStatusService().setTrayImage(TRAY_ERROR);
        trayBox(terminalCaption, text + codepage::utf8To1250(" nezdetekovaný."),
                MB_TOPMOST | MB_ICONWARNING);
        return;
    }
    trayStatusService().setTrayImage(TRAY_IDLE);
    trayBox(terminalCaption, text + codepage::utf8To1250(" zdetekovaný."),
            MB_TOPMOST | MB_ICONINFORMATION);
    windows_.armPoller();
}

void TrayCommands::TrayMnuInfoClick() {
    DisabledItems items(windows_, TrayCommandItem::TrayMnuInfo);
    OperationGuard guard(hub_.operations());
    if (!acquiredOrBusy(guard)) {
        return;
    }
    std::string turnover;
    try {
        turnover = hub_.totalsReport(true);
    } catch (const payException& error) {
        guard.release();
        warning("Chyba pri vyčítaní stavov", error);
        return;
    }
    guard.release();
    const auto entries =
        infoReportEntries(hub_.config(), qrSettings_, operatingSystemDescription(), turnover);
    windows_.showInformation(infoCaption(programPath_), infoReportText(entries));
}

void TrayCommands::ServisnaPodporaClick() {
    const std::filesystem::path exeDir(hub_.config().exeDir);
    std::string text = readServiceOrg(exeDir);
    // The box shows its text up to the first NUL, as the system's 8-bit box does.
    text.resize(std::min(text.size(), text.find('\0')));
    trayBox((std::string("Servisná podpora ") + makerFirmName).c_str(), text,
            MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    // Only after the operator has closed the box; a missing tool is no error.
    startProgram(exeDir / supportToolFileName);
}
