/*
 * Builds the payment link by appending encoded parameters to a base chosen from the version and
 * the kind of reference. Texts from outside pass through paymeValue, while the link's own
 * separators are added around them unencoded.
 */
#include "Utils/PaymeLink.h"

#include "common/Conversions.h"
#include "common/Hex.h"
#include "common/PrinterHelpers.h"
#include "shared/Define.h"

std::string paymeValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        // Unsigned, because where char is signed a Windows-1250 letter such as 0xE1 would be
        // negative and fall under the control-byte test.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            out += '+';
        } else if (byte < 0x20 || byte == 0x7F || c == '&' || c == '=' || c == '+' || c == '%' ||
                   c == '#') {
            out += '%';
            out += hexEncode(std::string_view(&c, 1), HexCase::Upper);
        } else {
            out += c;
        }
    }
    return out;
}

std::string buildPaymeLink(const std::string& qrId, double amount, QrPaymentRequest request,
                           bool bankSymbols, DateTime today) {
    using namespace HeaderConstants;
    // Changes only this function's copy. For version 1 the PI line then carries the identifier
    // after "%2FVS", with the SS and KS of the request still following.
    if (!bankSymbols) {
        request.vs = qrId;
    }
    std::string link;
    if (!request.paymeV2) {
        link = paymeBaseV1;
    } else {
        link = bankSymbols ? paymeBaseV2E : paymeBaseV2M;
    }
    link += "&IBAN=" + paymeValue(request.iban);
    link += "&AM=" + formatDouble(amount, "%0.2f");
    link += "&CC=EUR";
    if (!request.paymeV2 && !bankSymbols) {
        link += "&DT=" + dateTimeToText(DT_YYYYMMDD, today);
    }
    if (request.paymeV2 && !bankSymbols) {
        link += "&PI=" + paymeValue(request.vs);
    } else {
        link += "&PI=%2FVS" + paymeValue(request.vs) + "%2FSS" + paymeValue(request.ss) + "%2FKS" +
                paymeValue(request.ks);
    }
    if (!request.message.empty()) {
        link += "&MSG=" + paymeValue(request.message);
    }
    if (!request.creditorName.empty()) {
        link += "&CN=" + paymeValue(request.creditorName);
    }
    return link;
}
