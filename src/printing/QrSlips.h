#pragma once
// The slips of a QR instant payment: the to-pay slip with the payment's QR code, the result slip
// ("Potvrdenka ku QR platbe") and the refund-request slip for a payment the customer made but
// that was never confirmed. Each exists in two layouts:
//   - direct: an ESC/POS byte stream for a receipt printer we drive ourselves (TCP or serial);
//     Slovak texts in code page 852, 36-column rules, the QR symbol stored and printed by the
//     printer's own GS ( k commands;
//   - frame: one document of the cash register's print language (ESC 'n' ... ESC 'e') for its
//     print manager; Windows-1250, 40-column rules, the inline codes "^B", "^N", "^t", "^0" as
//     they stand (the print manager acts on them).
// The builders only build bytes; SlipPrinting.h sends them. They keep no state.
//
// Texts that come from outside (the service's identifier and dates, the document ID, the IBAN,
// error texts) are made safe first: an ESC in an identifier must not end a print-manager document
// early or reach the printer as a command (a cut, a drawer kick). In documents every ESC and NUL
// becomes '?' (frameSafeText, PrintFrames.h); for the direct printer every control byte but CR
// and LF does.
#include <string>

struct QrCodeSettings;

// The QR payment a slip describes: the QR client's current payment, or the one the QR dialog's
// PayMe branch makes itself. 8-bit texts are Windows-1250.
struct QrSlipPayment {
    std::string qrId;       // the service's payment identifier; empty: no result/refund slip
    std::string qrIdDate;   // creation date of the identifier, "dd.mm.yyyy"
    std::string qrIdTime;   // creation time of the identifier, "hh:nn:ss"
    std::string qrContent;  // the QR content (the PayMe link)
    std::string documentId; // document ID of the payment request; the to-pay slip's fallback ID
    std::string iban;       // IBAN of the payment
    double amount = 0;      // EUR
    int paymentState = 1;   // 1 running or confirmed, a negative result code -1500..-1506
    std::string errorText;  // text of the result code, CR LF lines
};

// The to-pay slip in the layout the [QR_CODE] `settings` select: direct with PRNDIRECT, else the
// frame with PRNFILE or PRNIP (which also records `amount` as payment.amount), else empty.
// `docText` is what the caller prints for (the test print passes "Test tlaciarne"); it is not on
// the slip.
std::string buildQrToPaySlip(const QrCodeSettings& settings, QrSlipPayment& payment,
                             const std::string& docText, double amount);

// ---- Direct layout (ESC/POS, code page 852) ----

// The to-pay slip: amount, QR code (none when the payment has no QR content) and the payment's
// identifier (its document ID when it has none). Selects no code table: the printer's own is used.
std::string buildQrToPaySlipDirect(const QrSlipPayment& payment, double amount);
// The refund-request slip; empty when the payment has no identifier. An empty `iban` is first
// replaced by `bankIban` ([BANK] IBAN), and the caller gets the replacement back.
std::string buildRefundRequestSlipDirect(const QrSlipPayment& payment, double amount,
                                         std::string& iban, const std::string& bankIban);
// The result slip, "PLATBA ZREALIZOVANÁ" when confirmed, else "PLATBA ZAMIETNUTÁ", with the
// error code and text when the payment's state is negative; empty without an identifier.
std::string buildQrResultSlipDirect(const QrSlipPayment& payment, double amount, bool confirmed);

// ---- Frame layout (print-language document, Windows-1250) ----

// The to-pay document; records `amount` as payment.amount. It carries no QR code: the print
// manager gets the code as a document of its own (qrCodeDocument).
std::string buildQrToPaySlipFrame(QrSlipPayment& payment, double amount);
// The refund-request document of the payment (its own amount and IBAN, an empty IBAN printed
// empty); empty without an identifier.
std::string buildRefundRequestSlipFrame(const QrSlipPayment& payment);
// The result document; empty without an identifier.
std::string buildQrResultSlipFrame(const QrSlipPayment& payment, double amount, bool confirmed);

// The print manager's QR document of the payment: ESC 'r', the QR content, ESC 'e'.
std::string qrCodeDocument(const QrSlipPayment& payment);
