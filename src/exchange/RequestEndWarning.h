#pragma once
// The operator's box at the end of a request that failed. The register learns only of the error;
// where the customer may have paid, or has paid, a cashier who is told nothing repeats the payment
// and the customer pays twice. So the operator is warned in one box, whichever driver ran:
// - the terminal took a frame of the request and its answer was never read (lost with the link,
//   cut off, unreadable; where the terminal can tell, the recovery found nothing), and the request
//   ended with an error: the outcome is unknown, and the terminal's last transaction must be
//   checked before a repeat. Not after -2031: there the operator chose to stop;
// - a card payment of this request was approved and the request still ended with an error (its
//   document was not handed over, or the refund after a refused signature failed, ...): the sale
//   is paid and must not be repeated; when the terminal took that refund and its answer was lost,
//   whether the money went back is unknown instead;
// - the print manager did not answer as expected (-2020): the printer box, which then also
//   carries the paid sale.
// The answers to the register are not changed by any of this.
#include "hub/TransactionResult.h"

#include <optional>
#include <string>

// A card payment this request took (approved, not refunded) when the request failed.
struct PaidPayment {
    double amount = 0;
    bool inDocumentHandOver = false; // the failure came while its document was handed over
};

// How a request ended, as far as the operator's box goes.
struct RequestEnding {
    int code = 0; // the answer code: the payException's, -2100 for any other error
    // The operation this request sent to the terminal (ttNone before one was sent). A subtotal
    // or closure whose answer was lost moved no money: nothing to warn of.
    int operation = ttNone;
    bool answerOutstanding = false; // a frame the terminal took was never answered (TDM)
    std::optional<PaidPayment> paid;
};

// A box as showMessageBox takes it: Windows-1250 texts and the flags.
struct OperatorBox {
    std::string caption;
    std::string text;
    unsigned flags = 0;
};

// The one box for the operator at this ending, or none.
std::optional<OperatorBox> requestEndBox(const RequestEnding& ending);

// The amount taken from the customer's card when `result` is an approved card payment (a
// purchase, with or without cash back); none for anything else.
std::optional<double> cardPaymentTaken(const TransactionResult& result);
