#include "shell/PrinterAccess.h"

#include "hub/UnitDM.h"
#include "printing/DocumentHandOver.h"

bool HubPrinterAccess::checkPrinter(bool force, bool showError) {
    return hub_.checkPrinter(force, showError);
}

void HubPrinterAccess::printCardReceipts(bool merchant, bool customer) {
    // Whether anything was sent is the configuration's business, not the commands'.
    hub_.printCardReceipts(merchant, customer);
}

void HubPrinterAccess::handOverDocument(const std::string& document) {
    // The tray commands' documents are slips: no status files to wait for, no card slip to put in.
    handOver_.handOverDocument(document, false, false);
}
