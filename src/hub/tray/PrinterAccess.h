#pragma once
// What the tray commands and the storno/refund window need of the print manager: the identity
// check, the card receipts of the last answer, the hand-over of a document, and the one rule
// that makes an outside text (a terminal's receipt) safe to put into a print frame. The document
// hand-over owns all four; the program hands its implementation to the commands, tests a
// recording one.
#include <string>

class PrinterAccess {
public:
    virtual ~PrinterAccess() = default;

    // TDM::checkPrinter: whether the print manager answers with the configured identifier
    // (false at once with [program] prnEnable off; true without an exchange when control_flag
    // sends no slip to it and `force` is off). With `showError` a failed check shows its own box.
    virtual bool checkPrinter(bool force, bool showError) = 0;
    // TDM::printCardReceipts: the merchant's and/or the customer's receipt of the current result,
    // each in its own slip frame, when the configuration sends slips to the print manager.
    // Failures of the link raise payException.
    virtual void printCardReceipts(bool merchant, bool customer) = 0;
    // The document hand-over without waiting for the status files and without a card slip
    // inserted. Failures of the link raise payException.
    virtual void handOverDocument(const std::string& document) = 0;
    // `text` (8-bit, from a terminal) with every byte that would end or extend a print-manager
    // document (ESC, NUL) replaced, so it can stand inside a frame.
    virtual std::string printableText(const std::string& text) const = 0;

protected:
    PrinterAccess() = default;
    PrinterAccess(const PrinterAccess&) = default;
    PrinterAccess& operator=(const PrinterAccess&) = default;
};
