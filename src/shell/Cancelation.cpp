/*
 * Turns the last terminal answer into the window's prefilled texts, and the operator's entries
 * back into a refund or a storno on the terminal. The entries pass a fixed row of gates: amount,
 * transaction ID, sequence number, the question, then the operation lock. The first one that fails
 * decides the outcome, and nothing is sent. After the terminal operation the receipts are printed
 * under the same lock.
 */
#include "shell/Cancelation.h"

#include "hub/OperationGuard.h"
#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"
#include "shell/PrinterAccess.h"
#include "shell/TrayDialogs.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

const char* const amountCaption = "Nesprávna hodnota sumy.";

// Strips spaces and tabs only, so a line break at either end stays and fails the parsers. The
// result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string generalAmountText(double amount) {
    // Fifteen significant digits hide binary rounding noise: 0.30000000000000004 reads "0.3".
    return QString::number(amount, 'g', 15).toStdString();
}

// Every terminal type other than GP is treated alike, with the authorisation code in the field
// that holds the variable symbol for GP. A mode other than MODE_REFUND gets the storno layout.
CancelationLayout cancelationLayout(int mode, int terminalType, const TransactionResult& last) {
    const bool gp = terminalType == TerminalType::GP;
    CancelationLayout layout;
    layout.amount = generalAmountText(last.amount);
    layout.seqNumber = last.seqNumber;
    layout.transId = std::to_string(last.transId);
    layout.varSymbolLabel = gp ? codepage::utf8To1250("Variabilný symbol") : "Auth Code";
    layout.varSymbol = gp ? last.varSymbol : last.authCode;
    if (mode == MODE_REFUND) {
        layout.caption = codepage::utf8To1250("Vrátenie platby na účet karty");
        layout.varSymbolPanel = gp;
    } else {
        layout.caption = "Storno transakcie";
        layout.cancelationPanel = gp;
        layout.transIdPanel = !gp;
        layout.varSymbolPanel = !gp;
    }
    return layout;
}

std::optional<double> parseCancelationAmount(const std::string& text) {
    // A copy, because a comma is rewritten to a dot below for from_chars.
    std::string number(trimmed(text));
    // A leading minus is skipped here so that the loop refuses one anywhere else; "-" alone then
    // fails for want of a digit.
    const std::size_t start = !number.empty() && number[0] == '-' ? 1 : 0;
    bool separator = false;
    bool digit = false;
    for (std::size_t i = start; i < number.size(); ++i) {
        char& c = number[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if ((c == '.' || c == ',') && !separator) {
            separator = true;
            c = '.';
        } else {
            return std::nullopt;
        }
    }
    if (!digit) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) {
        return std::nullopt;
    }
    // Out-of-range numbers are moved, not refused: "2000" gives 1500, and "-3" gives 0, which
    // confirmCancelation then turns down.
    return std::clamp(value, 0.0, maxCancelationAmount);
}

std::optional<std::uint32_t> parseTransactionId(const std::string& text) {
    const std::string_view digits = trimmed(text);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    // Leading zeros are fine ("007" gives 7), while 4294967296 overflows the 32 bits and is
    // reported through error.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt; // beyond 4294967295
    }
    return value;
}

std::string cardExpiryForTerminal(const std::string& monthYear) {
    // Characters 3-4, then 1-2, of whatever is there (a short text gives what it has).
    const auto part = [&](std::size_t from) {
        // The length test is needed because substr throws when its start lies past the end. "1227"
        // becomes "2712", and "122" becomes "212".
        return from < monthYear.size() ? monthYear.substr(from, 2) : std::string();
    };
    return part(2) + part(0);
}

CancelationOutcome confirmCancelation(TDM& hub, PrinterAccess& printer,
                                      const CancelationEntries& entries) {
    const bool refund = entries.mode == MODE_REFUND;
    const auto amount = parseCancelationAmount(entries.amount);
    if (!amount) {
        trayTaskDialog(amountCaption,
                       codepage::utf8To1250("Suma '") + entries.amount +
                           codepage::utf8To1250("' nie je číslo.\r\nZadajte sumu vyššiu ako 0.00"),
                       MB_OK | MB_ICONWARNING);
        return CancelationOutcome::FocusAmount;
    }
    if (*amount == 0) {
        trayTaskDialogUtf8(amountCaption, "Zadajte sumu vyššiu ako 0.00", MB_OK | MB_ICONQUESTION);
        return CancelationOutcome::FocusAmount;
    }
    // Checked before the question, so that nothing is asked for an ID the terminal cannot take
    // (the window's own conversion would have failed only after the operator confirmed).
    const auto transId = parseTransactionId(entries.transId);
    // Required for every mode and terminal type, although cancelationLayout shows the ID panel
    // only for a storno on a terminal other than GP.
    if (!transId) {
        trayTaskDialog("Nesprávne transakčné ID.",
                       codepage::utf8To1250("Transakčné ID '") + entries.transId +
                           codepage::utf8To1250("' nie je celé číslo od 0 do 4294967295."),
                       MB_OK | MB_ICONWARNING);
        return CancelationOutcome::FocusTransId;
    }
    // Only a GP storno sends the sequence number (its field is shown for nothing else).
    if (entries.mode == MODE_STORNO && entries.terminalType == TerminalType::GP &&
        entries.seqNumber.size() < minSeqNumberLength) {
        const std::string length = std::to_string(minSeqNumberLength);
        const std::string text = "' má menej ako " + length +
                                 " znakov.\r\nZadajte sekvenčné číslo s dĺžkou aspoň " + length +
                                 " znakov.";
        trayTaskDialog("Nesprávne sekvenčné číslo.",
                       codepage::utf8To1250("Sekvenčné číslo '") + entries.seqNumber +
                           codepage::utf8To1250(text),
                       MB_OK | MB_ICONWARNING);
        return CancelationOutcome::FocusSeqNumber;
    }

    // The refund question shows the amount after parsing, so an entry of "2000" is confirmed as
    // 1500 EUR.
    const std::string question =
        refund ? codepage::utf8To1250("Ste si istý že chcete vrátiť platbu na účet karty ?\r\n\r\n"
                                      "Suma: ") +
                     generalAmountText(*amount) + " EUR"
               : codepage::utf8To1250("Ste si istý že chcete vykonať transakciu?");
    // No is the default button, so a hasty Enter sends nothing. Any answer but Yes closes the
    // window.
    if (trayTaskDialog("Spracovanie transakcie", question,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
        return CancelationOutcome::Close;
    }

    // Taken after the question, so the lock is not held while the operator decides; from here it
    // covers both the terminal operation and the receipts.
    OperationGuard guard(hub.operations());
    if (!guard.acquired()) {
        showOperationBusyBox();
        return CancelationOutcome::Stay;
    }
    // The facade takes the ID as int; the driver reads the same 32 bits back as unsigned, so an
    // ID above 2147483647 reaches the terminal unchanged.
    const int transNumber = static_cast<int>(*transId);
    try {
        if (refund) {
            hub.refund(*amount, entries.varSymbol, transNumber, 0, "");
        } else {
            // For other terminals varSymbol is the field that cancelationLayout prefilled with the
            // authorisation code.
            const std::string reference =
                entries.terminalType == TerminalType::GP ? entries.seqNumber : entries.varSymbol;
            hub.cancelTransaction(
                *amount, transNumber, reference, cardExpiryForTerminal(entries.expiration),
                entries.originalDate.toString(QStringLiteral("yyyyMMdd")).toStdString());
        }
    } catch (const payException& error) {
        // Released before the box, which would otherwise keep the lock held until the operator
        // closes it.
        guard.release();
        trayTaskDialog("Chyba pri spracovaní transakcie", error.messageAnsi(),
                       MB_OK | MB_ICONWARNING);
        return CancelationOutcome::Close;
    }
    // A separate try, since the terminal operation has already gone through: a receipt failure
    // gets its own box, and the window closes as after a success.
    try {
        printer.printCardReceipts(true, true);
    } catch (const payException& error) {
        guard.release();
        showReceiptFailedBox(error);
    }
    return CancelationOutcome::Close;
}
