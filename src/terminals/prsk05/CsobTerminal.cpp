#include "terminals/prsk05/CsobTerminal.h"

#include "common/DebugLog.h"
#include "common/TextHelpers.h"
#include "hub/UnitDM.h"
#include "platform/ConvertError.h"
#include "platform/MessageBox.h"
#include "platform/TcpClient.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/TerminalCommon.h"

namespace {

// The operator may repeat a payment that the terminal declined or that was broken off there.
bool operatorRepeatsDeclinedPayment() {
    static const std::string caption = codepage::utf8To1250("Platba zamietnutá");
    static const std::string text = codepage::utf8To1250(
        "Platba kartou bola zamietnutá (prerušená)\r\nZopakovať platbu kartou?");
    return showMessageBox(nullptr, caption, text, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES;
}

} // namespace

CsobTerminal::CsobTerminal(TDM& dm) : dm_(dm) {}

bool CsobTerminal::detect() {
    return getTransactionData(0);
}

bool CsobTerminal::purchase(double amount, int transNumber, int flags, const std::string& reference,
                            double amount2, const std::string& text) {
    return doTransaction(ttPurchase, static_cast<std::uint32_t>(transNumber), 0, flags, amount,
                         reference, {}, 0, amount2, text);
}

bool CsobTerminal::purchaseWithCashback(double amount, int transNumber, int flags,
                                        const std::string& reference, double cashback,
                                        double amount2, const std::string& text) {
    return doTransaction(ttPurchaseCashback, static_cast<std::uint32_t>(transNumber), 0, flags,
                         amount, reference, {}, cashback, amount2, text);
}

bool CsobTerminal::withdrawal(double amount, int transNumber, int flags,
                              const std::string& reference, const std::string& text) {
    return doTransaction(ttWithdrawal, static_cast<std::uint32_t>(transNumber), 0, flags, amount,
                         reference, {}, 0, 0, text);
}

bool CsobTerminal::refund(int transNumber, double amount, int flags, const std::string& text) {
    return doTransaction(ttRefund, static_cast<std::uint32_t>(transNumber), 0, flags, amount, {},
                         {}, 0, 0, text);
}

bool CsobTerminal::cancel(int transNumber, int flags, double amount, const std::string& authCode) {
    return doTransaction(ttCancellation, static_cast<std::uint32_t>(transNumber), 0, flags, amount,
                         {}, authCode, 0, 0, {});
}

bool CsobTerminal::reverseLast(int flags) {
    if (!getTransactionData(0)) {
        return false;
    }
    // Copies: the cancellation starts by resetting the record these come from.
    const std::uint32_t transId = dm_.result.transId;
    const double amount = dm_.result.amount;
    const std::string authCode = dm_.result.authCode;
    return doTransaction(ttCancellation, transId, 0, flags, amount, {}, authCode, 0, 0, {});
}

bool CsobTerminal::subtotalOrClosure(bool subtotal, bool print) {
    return doTransaction(subtotal ? ttSubtotal : ttClosure, 0, 0, print ? 0 : 1, 0, {}, {}, 0, 0,
                         {});
}

bool CsobTerminal::getTransactionCount() {
    return doTransaction(ttTransactionCount, 0, 0, 1, 0, {}, {}, 0, 0, {});
}

bool CsobTerminal::getTransactionData(int index) {
    return doTransaction(ttTransactionData, 0, index, 1, 0, {}, {}, 0, 0, {});
}

CsobResponse CsobTerminal::parseResponse(const std::string& answer) {
    return parseCsobResponse(dm_, transType, answer, dm_.clock());
}

bool CsobTerminal::doTransaction(int type, std::uint32_t transNumber, std::int32_t recordIndex,
                                 int flags, double amount, const std::string& reference,
                                 const std::string& cancelReference, double cashback,
                                 double amount2, const std::string& text) {
    request = CsobRequest();
    dm_.beginTransaction(type);
    transType = type;

    const PayConfig& config = dm_.config();
    const CsobRequestSettings settings{config.protVersion, config.integrator,
                                       dm_.lastTransaction.transId};
    const CsobRequestArgs args{type,      transNumber,     recordIndex, flags,   amount,
                               reference, cancelReference, cashback,    amount2, text};
    const CsobBuiltRequest built = buildCsobRequest(request, requestStream, settings, args);
    if (type == ttClassH) {
        return sendClassH((flags & 1) == 0 ? 1 : 0);
    }

    writeLog(built.text, HeaderConstants::LOG_TRANS);
    dm_.result.transType = type;
    dm_.lastTransaction.lastType = type;
    dm_.result.requestText = built.text; // shown by the settings window as the data sent

    try {
        if (!connectForExchange(dm_)) {
            // No terminal configured to connect to: the cash register still learns that
            // nothing was approved.
            dm_.writeResultJson();
            dm_.disconnectTerminal();
            return true;
        }
        for (;;) {
            bool taken = false;
            try {
                lastAnswer = upToFirstNul(exchangeFrame(built.frame, taken));
            } catch (const payException& error) {
                // Once the terminal took the frame, a write or read that found the link gone
                // is a broken link like any other: the customer may have paid.
                if (taken && linkGone(error)) {
                    throw payException(error.message(), PAY_ERR_NO_TERMINAL);
                }
                throw;
            }
            if (lastAnswer.empty()) {
                // The link is closed below, with every failed exchange.
                dm_.beginTransaction(type);
                throw payException("Socket Error:  no terminal RESPONSE", PAY_ERR_NO_TERMINAL);
            }
            try {
                response = parseResponse(lastAnswer);
            } catch (const EConvertError& error) {
                // The answer may have approved a payment of which the cash register now learns
                // nothing: its text goes to the log even with the debug switch off.
                writeLog("Terminal answer not readable: " +
                             codepage::qStringToAnsi(error.message()) + "\r\n" + lastAnswer,
                         HeaderConstants::LOG_ERROR);
                throw;
            }
            dm_.answerOutstanding = false;
            const bool declined = response.responseCode == '1' || response.responseCode == '9';
            // A repeat sends the very same frame again; the next answer overwrites the record.
            if (!declined || !operatorRepeatsDeclinedPayment()) {
                break;
            }
        }
    } catch (const TcpError& error) {
        dm_.disconnectTerminal();
        dm_.beginTransaction(type);
        throw payException(QStringLiteral("Term Socket Error: ") + error.message(),
                           PAY_ERR_NO_TERMINAL);
    } catch (const payException& error) {
        closeLinkAfterFailure(dm_, error);
        throw;
    }

    dm_.writeResultJson();
    dm_.disconnectTerminal();
    return true;
}

std::unique_ptr<CsobDriver> makeCsobDriver(TDM& hub) {
    return std::make_unique<CsobTerminal>(hub);
}
