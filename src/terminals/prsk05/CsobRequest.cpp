#include "terminals/prsk05/CsobRequest.h"

#include "common/TextHelpers.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

// A value from the cash register, the operator or the settings reaches the terminal byte for
// byte, unescaped: an FS or ETX inside it would add a field or end the frame early, so the
// request is refused before anything is sent.
void requireNoControlBytes(char tag, const std::string& value) {
    for (char c : value) {
        if (static_cast<unsigned char>(c) < 0x20) {
            throw payException(std::string("Request field ") + tag + " holds a control character",
                               PAY_ERR_BAD_REQUEST);
        }
    }
}

} // namespace

CsobRequest& CsobRequest::operator=(CsobRequest&& other) noexcept {
    if (this != &other) {
        reserved = other.reserved;
        messageClass = other.messageClass;
        fields = std::move(other.fields);
    }
    return *this;
}

char csobMessageClass(int type) {
    switch (type) {
    case 0:
        return 't'; // subtotal
    case 1:
        return 'S'; // purchase
    case 2:
        return 'R'; // refund
    case 3:
    case 8:
        return 'C'; // reversal of the last transaction, cancellation
    case 4:
        return 'r'; // resend info
    case 5:
        return 'M'; // withdrawal
    case 9:
        return 'T'; // closure
    case 30:
        return 'H'; // status message
    case 31:
        return 'N'; // transaction count
    case 32:
        return 'D'; // transaction data
    case 33:
        return 'B'; // purchase with cash back
    case 34:
        return 'Q';
    default:
        return 'X';
    }
}

std::string makeTaggedField(char tag, const std::string& value) {
    if (value.empty()) {
        return {};
    }
    requireNoControlBytes(tag, value);
    std::string field;
    field.reserve(value.size() + 2);
    field += prsk05::FS;
    field += tag;
    field += value;
    return field;
}

std::string hundredthsText(double amount) {
    if (amount == 0) {
        return {};
    }
    // Rounded on the double product, halves away from zero: 2.675 * 100 lands on 267.5 and
    // gives 268, while 0.285 * 100 lies just below 28.5 and gives 28.
    const double hundredths = std::round(std::fabs(amount) * 100.0);
    if (!(hundredths <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))) {
        throw payException("Amount out of range", PAY_ERR_BAD_REQUEST);
    }
    return std::to_string(static_cast<std::int32_t>(hundredths));
}

std::string requestFrame(char messageClass, const std::string& body) {
    std::string frame;
    frame.reserve(body.size() + 4);
    frame += prsk05::STX;
    frame += messageClass;
    frame += body;
    frame += prsk05::ETX;
    frame += static_cast<char>(lrcXor(frame, 1));
    return frame;
}

CsobBuiltRequest buildCsobRequest(CsobRequest& request, std::stringstream& requestStream,
                                  const CsobRequestSettings& settings,
                                  const CsobRequestArgs& args) {
    request = CsobRequest();

    request.fields[CsobRequest::slotM] =
        makeTaggedField('m', hundredthsText(args.additionalAmount));
    request.fields[CsobRequest::slotK] = makeTaggedField('k', hundredthsText(args.cashbackAmount));
    if (args.transNumber != 0) {
        request.fields[CsobRequest::slotI] = makeTaggedField('I', std::to_string(args.transNumber));
    }
    request.fields[CsobRequest::slotX] = makeTaggedField('x', (args.flags & 1) ? "0" : "1");
    request.fields[CsobRequest::slotW] = makeTaggedField('w', "1");

    requestStream.str(std::string());
    requestStream.clear();
    requestStream << hundredthsText(args.amount);
    requestStream << makeTaggedField('V', settings.protVersion)
                  << makeTaggedField('z', settings.integrator) << makeTaggedField('C', args.text)
                  << makeTaggedField('s', args.reference) << request.fields[CsobRequest::slotM]
                  << request.fields[CsobRequest::slotK];

    const std::string currency = makeTaggedField('i', HeaderConstants::currencyCodeEur);
    const std::string& x = request.fields[CsobRequest::slotX];
    const std::string& w = request.fields[CsobRequest::slotW];

    request.messageClass = csobMessageClass(args.type);
    switch (request.messageClass) {
    case 't':
    case 'T':
        requestStream << x << w;
        break;
    case 'S':
    case 'R':
    case 'M':
    case 'B':
    case 'Q':
        requestStream << currency << x << w;
        break;
    case 'C':
        requestStream << currency << makeTaggedField('A', args.cancelReference)
                      << request.fields[CsobRequest::slotI] << x << w;
        break;
    case 'r':
        requestStream << makeTaggedField('I', std::to_string(settings.lastTransId));
        break;
    case 'D':
        requestStream << makeTaggedField('M', std::to_string(args.recordIndex));
        break;
    default:
        // 'N' carries the common part only; 'X' (no class) too; 'H' is sent by classHFrame.
        break;
    }

    const std::string body = requestStream.str();
    requestStream << prsk05::ETX;
    return CsobBuiltRequest{std::string(1, request.messageClass) + body,
                            requestFrame(request.messageClass, body)};
}

std::string classHFrame(const std::string& protVersion, const std::string& integrator, int xBit) {
    requireNoControlBytes('V', protVersion);
    requireNoControlBytes('z', integrator);
    // Unlike the tagged fields of the other requests, V and z go out even when empty.
    std::string body;
    body += prsk05::FS;
    body += 'V';
    body += protVersion;
    body += prsk05::FS;
    body += 'z';
    body += integrator;
    body += prsk05::FS;
    body += "w0";
    body += prsk05::FS;
    body += xBit != 0 ? "x1" : "x0";
    return requestFrame('H', body);
}
