#include "exchange/RequestExecution.h"

#include "common/CLocaleFormat.h"
#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "common/JsonFlatReader.h"
#include "common/TextHelpers.h"
#include "exchange/EcrRequest.h"
#include "hub/UnitDM.h"
#include "platform/ConvertError.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <QString>

namespace {

std::string ansiValue(JsonFlatReader& reader, const char* key) {
    return codepage::qStringToAnsi(reader.find(QString::fromLatin1(key), true));
}

// Reads and checks the request's JSON text; a refusal keeps its message, every other failure
// (JSON that does not parse, an amount or a print value that is no number) gives its own, and
// all of them come with the code -2010 after an error record of the whole request.
EcrRequest readEcrRequest(TDM& dm, const std::string& json, const std::string& request,
                          bool printFlag) {
    try {
        JsonFlatReader reader(codepage::ansiToQString(json));
        reader.load();
        if (ansiValue(reader, "ReceiptFormat") != ecrIdentity.receiptFormat) {
            throw payException("JSON - wrong ReceiptFormat value", PAY_ERR_BAD_REQUEST);
        }
        if (ansiValue(reader, "Version") != ecrIdentity.version) {
            throw payException("JSON - wrong Version value", PAY_ERR_BAD_REQUEST);
        }
        EcrRequest ecr;
        ecr.transType = ansiValue(reader, "transType");
        ecr.varSymbol = ansiValue(reader, "varSymbol");
        ecr.cardExpiration = ansiValue(reader, "cardExpiration");
        ecr.transDate = ansiValue(reader, "transDate");
        ecr.doklIdentifier = ansiValue(reader, "doklIdentifier");
        ecr.amount = checkedTextToDouble(reader.find(QStringLiteral("amount"), true));
        if (ecr.transDate.empty()) {
            ecr.transDate = dateTimeToText(DT_YYYYMMDD, dm.clock().now());
        }
        const std::string print = ansiValue(reader, "print");
        if (print.empty()) {
            ecr.print = printFlag;
        } else {
            const std::optional<int> value = clocale::parseInt(print);
            if (!value) {
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value")
                                        .arg(codepage::ansiToQString(print)));
            }
            ecr.print = *value != 0;
        }
        return ecr;
    } catch (const std::exception& error) {
        writeLog(request, HeaderConstants::LOG_ERROR);
        throw payException(ansiMessageOf(error), PAY_ERR_BAD_REQUEST);
    }
}

const std::string& noTerminalCaption() {
    static const std::string text = codepage::utf8To1250("Platobný terminál nenájdený");
    return text;
}
const std::string& noTerminalText() {
    static const std::string text = codepage::utf8To1250(
        "Platbu musíte zadať ručne na termináli.\r\nPokračovať v tlači dokladu bez prenosu "
        "platby na terminál?");
    return text;
}
const std::string& signatureCaption() {
    static const std::string text = codepage::utf8To1250("Overenie podpisu.");
    return text;
}
const std::string& signatureText() {
    static const std::string text = codepage::utf8To1250(
        "Overte podpis na zadnej strane platobnej karty!\r\nZhoduje sa podpis s podpisom na "
        "platobnej karte?");
    return text;
}
const std::string& noTerminalError() {
    static const std::string text =
        codepage::utf8To1250("Nepodarilo sa spojiť s platobným terminálom");
    return text;
}

constexpr unsigned noTerminalFlags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST;
constexpr unsigned signatureFlags = MB_YESNO | MB_ICONQUESTION | MB_TOPMOST;

} // namespace

void checkPrintManagerIdentity(TDM& dm) {
    std::string cause;
    try {
        dm.clearBuffers(dm.IdTCPClientRb, true, false);
        dm.ensureConnected(dm.IdTCPClientRb);
        dm.printManagerSend("\x1bi\x1b"
                            "e");
        const std::string answer = dm.printManagerRead(8);
        if (answer.size() < 8) {
            cause = "Read timed out.";
        } else if (answer.find(dm.config().pmIdentif) == std::string::npos) {
            cause = "<ESC>i response not correct";
        }
    } catch (const std::exception& error) {
        cause = ansiMessageOf(error);
    }
    dm.disconnectPrintManager();
    if (!cause.empty()) {
        throw payException("Application RB4700 undetected - " + cause, PAY_ERR_APP_UNDETECTED);
    }
}

bool processEcrRequest(TDM& dm, const std::string& request, bool printFlag, bool& paymentRefused,
                       const RequestSteps& steps) {
    paymentRefused = false;
    dm.documentPending = false;
    const std::string converted = dm.parseInputFile(request);
    // The converted document goes to the print manager afterwards; a request the cash register
    // wrote in the request format itself is only run.
    const bool convertedDocument = dm.documentPending;
    std::string working;
    if (convertedDocument) {
        working = converted.c_str();
        if (working.empty()) {
            return false;
        }
        if (dm.config().prnEnable) {
            checkPrintManagerIdentity(dm);
        }
    } else {
        working = request;
    }

    const EcrRequest ecr = readEcrRequest(dm, unframeEcrRequest(working), request, printFlag);
    const auto code = HeaderConstants::transTypeCodes.find(ecr.transType);
    const int type = code == HeaderConstants::transTypeCodes.end() ? -1 : code->second;
    // The drivers send the amount's absolute value: a negative purchase would charge the
    // customer instead of refunding.
    if (type == ttPurchase && ecr.amount < 0) {
        throw payException("Amount out of range", PAY_ERR_BAD_REQUEST);
    }

    if (!dm.detectTerminal()) {
        // A request in the request format has no document to print without the terminal.
        if (convertedDocument && showMessageBox(nullptr, noTerminalCaption(), noTerminalText(),
                                                noTerminalFlags) == IDYES) {
            dm.documentPending = true;
            return false;
        }
        throw payException(noTerminalError(), PAY_ERR_NO_TERMINAL);
    }

    const int flags = dm.config().controlFlag;
    // Without a GP or CSOB terminal the facade runs nothing: neither the result nor the result
    // file may stay an earlier request's.
    if (dm.config().type != TerminalType::GP && dm.config().type != TerminalType::CSOB) {
        dm.beginTransaction(ttNone);
        dm.writeResultJson();
    }
    // Only this request's operation can owe the operator an answer: not the detection's query,
    // a tray command's before it, nor the check after a restart. Until here the request has no
    // operation, and its ending warns of no owed answer whatever the flag says.
    dm.answerOutstanding = false;
    if (steps.beforeTerminal) {
        steps.beforeTerminal(type, ecr.amount);
    }
    // The driver tells of a repeat for this operation only.
    struct RepeatStep {
        TDM& dm;
        ~RepeatStep() { dm.beforeRepeatedFrame = nullptr; }
    } repeatStep{dm};
    dm.beforeRepeatedFrame = steps.beforeRepeat;
    const auto answerRead = [&steps] {
        if (steps.answerRead) {
            steps.answerRead();
        }
    };
    switch (type) {
    case ttSubtotal:
        dm.subtotalOrClosure(true, ecr.print);
        answerRead();
        break;
    case ttClosure:
        dm.subtotalOrClosure(false, ecr.print);
        answerRead();
        break;
    case ttPurchase:
        dm.purchase(ecr.amount, 0, flags, ecr.varSymbol, 0.0, 0.0, "");
        answerRead();
        // A declined answer can carry the signature flag too; only money taken is refunded.
        if (dm.result.pinSts == 3 && dm.result.acceptSts == 1 &&
            showMessageBox(nullptr, signatureCaption(), signatureText(), signatureFlags) != IDYES) {
            if (steps.refundAfterSignature) {
                steps.refundAfterSignature();
            }
            dm.refund(ecr.amount, ecr.varSymbol, 0, flags, "");
            dm.documentPending = false;
            paymentRefused = true;
        }
        break;
    case ttRefund:
        dm.refund(ecr.amount, ecr.varSymbol, 0, flags, "");
        answerRead();
        break;
    case ttReversalLast:
        dm.reverseLast();
        answerRead();
        break;
    case ttCancellation:
        dm.cancelTransaction(ecr.amount, 0, ecr.doklIdentifier, ecr.cardExpiration, ecr.transDate);
        answerRead();
        break;
    default:
        throw payException("JSON - wrong transType", PAY_ERR_BAD_REQUEST);
    }
    if (dm.result.acceptSts != 1) {
        dm.documentPending = false;
    }
    return true;
}
