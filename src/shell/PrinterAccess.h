#pragma once
// What the tray commands and the storno/refund window need of the print manager: the identity
// check, the card receipts of the last answer and the hand-over of a document. The program hands
// them HubPrinterAccess (the hub and the document hand-over), tests a recording double.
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

protected:
    PrinterAccess() = default;
    PrinterAccess(const PrinterAccess&) = default;
    PrinterAccess& operator=(const PrinterAccess&) = default;
};

class DocumentHandOver;
class TDM;

// The print manager as the program reaches it.
class HubPrinterAccess final : public PrinterAccess {
public:
    HubPrinterAccess(TDM& hub, DocumentHandOver& handOver) : hub_(hub), handOver_(handOver) {}

    bool checkPrinter(bool force, bool showError) override;
    void printCardReceipts(bool merchant, bool customer) override;
    void handOverDocument(const std::string& document) override;

private:
    TDM& hub_;
    DocumentHandOver& handOver_;
};
