#pragma once
// The storno/refund window's logic: what it shows for its mode and the terminal type, prefilled
// from the last terminal answer, and what its button does with the operator's entries (checks,
// the confirmation, the terminal operation, the receipts). The window only presents.
#include <QDate>

#include <cstdint>
#include <optional>
#include <string>

class PrinterAccess;
class TDM;
struct TransactionResult;

// TFormCancelation::mode.
enum CancelationMode : int {
    MODE_STORNO = 0, // storno (cancellation) of a given transaction
    MODE_REFUND = 1, // refund to the card account
};

// The amount box's range: a typed value outside it is brought to the nearer bound.
inline constexpr double maxCancelationAmount = 1500;
// The sequence number a GP storno asks for: at least this many characters. Checked when the
// operator asks to process, never when the field is left: Tab always moves on.
inline constexpr std::size_t minSeqNumberLength = 9;

// What a showing of the window looks like. Texts are 8-bit (Windows-1250).
struct CancelationLayout {
    std::string caption;
    bool cancelationPanel = false; // expiry, original date, sequence number (GP storno)
    bool transIdPanel = false;     // transaction ID
    bool varSymbolPanel = false;   // variable symbol / authorisation code
    std::string varSymbolLabel;    // "Variabilný symbol" (GP) or "Auth Code"
    // Prefilled values.
    std::string amount;    // the last amount in the general form ("12.5")
    std::string seqNumber; // the last sequence number
    std::string transId;   // the last transaction ID in decimal
    std::string varSymbol; // the last variable symbol (GP) or authorisation code
};

CancelationLayout cancelationLayout(int mode, int terminalType, const TransactionResult& last);

// An amount in the general form: shortest decimal text, '.' as separator ("12.5", "1500").
std::string generalAmountText(double amount);
// The amount box's text as a number: digits with one '.' or ',' and an optional leading '-',
// blanks around it ignored, brought into 0..1500. Empty when the text is no number.
std::optional<double> parseCancelationAmount(const std::string& text);
// The transaction ID as the terminal takes it: decimal digits only (blanks around them ignored),
// 0 to 4294967295. Empty otherwise (empty, a sign, another character, too large).
std::optional<std::uint32_t> parseTransactionId(const std::string& text);
// The card expiry for the terminal, "YYMM", from the expiry field's "MMYY" (characters 3-4, then
// 1-2, of what is there; not validated).
std::string cardExpiryForTerminal(const std::string& monthYear);

// What the operator entered. Texts are 8-bit.
struct CancelationEntries {
    int mode = MODE_STORNO;
    int terminalType = 0;
    std::string amount;
    std::string varSymbol;
    std::string transId;
    std::string expiration; // "MMYY" without the slash
    QDate originalDate;
    std::string seqNumber;
};

// What the window does after its button.
enum class CancelationOutcome {
    FocusAmount,    // stays open with the focus in the amount
    FocusTransId,   // stays open with the focus in the transaction ID
    FocusSeqNumber, // stays open with the focus in the sequence number
    Stay,           // stays open as it is (another operation holds the terminal)
    Close,
};

// ButtonSpracujTransakciuClick's work: the amount, the transaction ID and, for a GP storno, the
// sequence number's length are checked (a bad one is named in a box, keeps the window open and
// sends nothing), the operator confirms, the refund or the storno runs
// on the terminal and the receipts of its answer go to the print manager.
CancelationOutcome confirmCancelation(TDM& hub, PrinterAccess& printer,
                                      const CancelationEntries& entries);
