/*
 * Assembles the framed JSON request by plain concatenation and strips the frame off a received one
 * by searching for its two marks; neither direction parses the JSON.
 */
#include "exchange/EcrRequest.h"

#include "common/Conversions.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

const EcrIdentity ecrIdentity{"KELTI_JSON", "1.0.0", "PT"};

std::string buildEcrRequestJson(const std::string& reference, double amount, int type,
                                bool controlFlagZero) {
    std::string text = "\x1b";
    text += "{\"ReceiptFormat\": \"" + ecrIdentity.receiptFormat + "\",\"Version\": \"" +
            ecrIdentity.version + "\",";
    text += "\"ReceiptType\": \"" + ecrIdentity.receiptType + "\",";
    text += "\"transType\":\"" + HeaderConstants::transTypeCodeOf(type) + "\",";
    text += "\"transaction\":{";
    text += "\"print\":";
    text += controlFlagZero ? "1" : "0";
    text += ",\"amount\":\"" + formatAmount("%0.2f", amount) + "\",";
    text += "\"varSymbol\":\"" + reference + "\"}}";
    // Split into two literals because e is a hex digit: written as one, the escape would take it
    // in as part of the number.
    text += "\x1b"
            "e";
    return text;
}

std::string unframeEcrRequest(const std::string& text) {
    const std::size_t start = text.size() < 2 ? std::string::npos : text.find("\x1b{");
    if (start == std::string::npos) {
        throw payException("JSON - bad start of file <ESC>{ not found", PAY_ERR_BAD_REQUEST);
    }
    const std::size_t end = text.find("\x1b"
                                      "e",
                                      start);
    if (end == std::string::npos) {
        throw payException("JSON - bad end of file <ESC>e not found", PAY_ERR_BAD_REQUEST);
    }
    // start is the position of the ESC, so start + 1 drops it and keeps the brace. For ESC {} ESC
    // e, start is 0 and end is 3, which gives two bytes from position 1: {}.
    return text.substr(start + 1, end - start - 1);
}
