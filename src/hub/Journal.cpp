#include "hub/Journal.h"

#include "common/DebugLog.h"
#include "hub/UnitDM.h"

void journalLastReceipt(TDM& hub) {
    const std::string merchantText = sellerReceiptText(hub);
    const std::size_t receiptLength = merchantText.size() + customerReceiptText(hub).size();
    std::string text;
    if (receiptLength > 9) {
        // The customer's text only decides between the two: the journal keeps the merchant's.
        text = merchantText;
    } else {
        // The 8-bit slip, not the 16-bit one converted back (see TDM::cardReceiptText).
        text = hub.cardReceiptText(SLIP_MERCHANT);
        if (text.empty()) {
            // No slip to build (no operation ran in this session, say): the terminal still
            // knows its last transaction. Its answer's slip is taken, empty or not.
            hub.getLastTransaction(ttInferred);
            text = hub.cardReceiptText(SLIP_MERCHANT);
        }
    }
    if (text.size() >= 10) {
        writeJournal(std::move(text));
    }
}
