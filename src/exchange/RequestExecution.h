#pragma once
// Runs one request of the cash register: the document conversion, the print manager's identity
// check, the checks of the terminal request, the terminal's detection (with the operator's choice
// to print without a card payment), the operation through the hub's terminal facade and the
// signature check after a signed purchase. Every failure is a payException for the poller.
#include <functional>
#include <string>

class TDM;

// Asks the print manager for its identity (ESC 'i' ESC 'e', 8 bytes back) and checks that the
// answer holds [RB4700] identif. Unread bytes are dropped first and the link is disconnected on
// every way out, so a late answer of an earlier exchange is never taken for the identity. Any
// failure, a failed connect and a short answer included, raises payException -2020
// "Application RB4700 undetected - " + the cause.
void checkPrintManagerIdentity(TDM& dm);

// What the caller is told while a request's operation runs (each only when set).
struct RequestSteps {
    // With the operation's type and amount once everything is checked, before the first byte of
    // the operation goes to the terminal.
    std::function<void(int type, double amount)> beforeTerminal;
    // Once the terminal's answer to the operation is in the hub's result (and its result file
    // written), before anything further: the signature check and its refund come after.
    std::function<void()> answerRead;
    // Before the refund of a purchase whose signature the operator did not confirm goes to the
    // terminal.
    std::function<void()> refundAfterSignature;
    // Before a declined operation goes to the terminal again because the operator repeats it
    // (ECR2).
    std::function<void()> beforeRepeat;
};

// Runs `request` (the request file's text). printFlag: whether the terminal prints a subtotal or
// closure when the request carries no "print" (the poller passes [terminal] control_flag == 0).
// True when a terminal operation ran, whatever its outcome; false when none ran and nothing
// failed (no card amount, or the operator chose to print without the terminal).
// dm.documentPending tells afterwards whether the document is still to be handed over; it is
// cleared when the operation was not approved. paymentRefused is set when the operator did not
// confirm a signed purchase and it was refunded: the request then counts as not approved,
// whatever the refund answered.
bool processEcrRequest(TDM& dm, const std::string& request, bool printFlag, bool& paymentRefused,
                       const RequestSteps& steps = {});
