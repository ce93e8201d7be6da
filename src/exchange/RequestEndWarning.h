#pragma once
// The operator's box at the end of a request. The register learns only of the error (or of the
// decline); where the customer may have paid, or has paid, or has been paid back, a cashier who
// is told nothing repeats the operation and money moves twice. So the operator is warned in one
// box, whichever driver ran:
// - the terminal took a frame of the request's operation (one that moves money) and its answer
//   was never read (lost with the link, cut off, unreadable; where the terminal can tell, the
//   recovery found nothing), and the request ended with an error: the outcome is unknown, and
//   the terminal's last transaction must be checked before a repeat. Not after -2031: there the
//   operator chose to stop;
// - an operation of this request that moves money was approved and the request still ended with
//   an error (its document was not handed over, ...): the money moved and the operation must not
//   be repeated, in the words of its kind (paid, or given back);
// - the operator refused the signature of an approved purchase and its refund did not give the
//   money back (declined, whatever the register is then told, or failed): the customer paid and
//   the payment must not be repeated; when the terminal took that refund and its answer was
//   lost, whether the money went back is unknown instead;
// - the print manager did not answer as expected (-2020): the printer box, which then also
//   carries the money moved.
// The answers to the register are not changed by any of this.
#include "hub/TransactionResult.h"

#include <optional>
#include <string>

// An operation of this request that the terminal approved and that moved money (a card payment
// taken, or money given back), not undone since.
struct MovedMoney {
    int operation = ttPurchase; // the TransactionType that moved it
    double amount = 0;
    bool inDocumentHandOver = false; // the failure came while its document was handed over
};

// How a request ended, as far as the operator's box goes.
struct RequestEnding {
    // The answer code of a request that failed: the payException's, -2100 for any other error;
    // 0 when it did not fail (the register has the operation's own answer, a decline included).
    int code = 0;
    // The operation this request sent to the terminal (ttNone before one was sent). A subtotal
    // or closure whose answer was lost moved no money: nothing to warn of.
    int operation = ttNone;
    bool answerOutstanding = false; // a frame the terminal took was never answered (TDM)
    std::optional<MovedMoney> moved;
    // The operator refused the signature of the approved purchase in `moved`, and its refund was
    // sent: it gave no money back (else `moved` would be empty).
    bool refundAfterSignature = false;
};

// A box as showMessageBox takes it: Windows-1250 texts and the flags.
struct OperatorBox {
    std::string caption;
    std::string text;
    unsigned flags = 0;
};

// The one box for the operator at this ending, or none.
std::optional<OperatorBox> requestEndBox(const RequestEnding& ending);

// The money moved when `result` is an approved operation that moves money; none for anything
// else.
std::optional<MovedMoney> moneyMovedBy(const TransactionResult& result);
