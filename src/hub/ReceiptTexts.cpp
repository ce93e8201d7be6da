#include "hub/ReceiptTexts.h"

#include "common/Conversions.h"
#include "hub/UnitDM.h"

std::string TDM::normalizeReceiptText(std::string text) const {
    // replaceAll resumes at what it inserted, so a run of separators collapses into one.
    switch (payConfig.type) {
    case TerminalType::GP:
        text = replaceAll(std::move(text), ";;", ";");
        return replaceAll(std::move(text), ";", "\r\n");
    case TerminalType::CSOB:
        // The terminal sends '=' of its separator lines as 0xA6 and line ends as the two
        // characters '\' 'n'.
        text = replaceAll(std::move(text), "\xA6", "=");
        text = replaceAll(std::move(text), "\\n\\n", "\\n");
        return replaceAll(std::move(text), "\\n", "\r\n");
    default:
        return std::string();
    }
}

std::string sellerReceiptText(const TDM& hub) {
    return hub.normalizeReceiptText(hub.result.receiptSeller);
}

std::string customerReceiptText(const TDM& hub) {
    return hub.normalizeReceiptText(hub.result.receiptCustomer);
}
