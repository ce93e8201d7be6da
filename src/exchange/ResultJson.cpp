#include "exchange/ResultJson.h"

#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "common/Json.h"
#include "common/TextHelpers.h"
#include "hub/PayConfig.h"
#include "hub/UnitDM.h"
#include "platform/ExeDir.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

namespace {

using jsonUtils::Json::Array;
using jsonUtils::Json::Object;

constexpr const char* documentVersion = "1.0.0";
// What a register that does not know the configured terminal gets: the 20 bytes exactly.
constexpr const char* versionOnlyDocument = "{\"version\": \"1.0.0\"}";

std::string amountText(double value) {
    return formatAmount("%0.2f", value);
}

Array<std::string> lineList(std::vector<std::string> lines) {
    Array<std::string> list;
    list.values = std::move(lines);
    return list;
}

Object transactionBlock(const TransactionResult& r) {
    Object block;
    block.set("acceptMsg", HeaderConstants::acceptMsgText(r.acceptSts))
        .set("acceptSts", r.acceptSts)
        .set("authCode", r.authCode)
        .set("date", logTimestamp(r.date))
        .set("infoMsg", r.infoMsg)
        .set("pinMsg", HeaderConstants::pinMsgText(r.pinSts))
        .set("pinSts", r.pinSts)
        .set("respMsg", r.respMsg)
        .set("seqNumber", r.seqNumber)
        .set("transId", static_cast<unsigned int>(r.transId))
        .set("transType", r.transType)
        .set("varSymbol", r.varSymbol);
    return block;
}

Object sellerBlock(const SellerInfo& seller) {
    Object block;
    block.set("city", seller.city)
        .set("name", seller.name)
        .set("psc", seller.psc)
        .set("street", seller.street);
    return block;
}

// The card's sixth text (PRSK05 tag H) is not part of the document.
Object cardBlock(const CardInfo& card) {
    Object block;
    block.set("aid", card.aid)
        .set("appPrefName", card.appPrefName)
        .set("expiration", card.expiration)
        .set("number", card.number)
        .set("type", card.type);
    return block;
}

Object closeBlock(const CloseInfo& close) {
    Object block;
    block.set("billAmount", amountText(close.billAmount))
        .set("billCount", close.billCount)
        .set("closeDate", logTimestamp(close.closeDate))
        .set("currency", close.currency)
        .set("number", close.number)
        .set("prevDate", logTimestamp(close.prevDate));
    return block;
}

} // namespace

std::string resultJsonText(const TransactionResult& r, int terminalType, bool termConnected) {
    if (terminalType != TerminalType::GP && terminalType != TerminalType::CSOB) {
        return versionOnlyDocument;
    }
    Object document;
    document.set("accepted", r.acceptSts == 1 || r.acceptSts == 2)
        .set("amount", amountText(r.amount))
        .set("card", cardBlock(r.card))
        .set("close", closeBlock(r.close))
        .set("errorCode", r.errorCode)
        .set("msg", lineList({r.infoMsg, r.infoLine2, r.cardLabel}))
        .set("receiptCustom", lineList(splitReceiptLines(r.receiptCustomer, terminalType)))
        .set("receiptSeller", lineList(splitReceiptLines(r.receiptSeller, terminalType)))
        .set("seller", sellerBlock(r.seller))
        .set("termConnected", termConnected)
        .set("terminalID", r.terminalId)
        .set("transaction", transactionBlock(r))
        .set("version", documentVersion);
    return jsonUtils::Json::toString(document);
}

namespace {

// An approved operation that moved money: the customer paid (or got money back), so a register
// that does not learn of it may repeat it.
bool approvedMoneyOperation(const TransactionResult& r) {
    return (r.acceptSts == 1 || r.acceptSts == 2) && movesMoney(r.transType);
}

// The operator's warning when the register cannot learn of a payment the terminal approved: the
// customer has paid, and a cashier who sees nothing may charge again.
void warnUnwrittenApproval(const std::string& path, double amount) {
    showMessageBox(nullptr, codepage::utf8To1250("Výsledok schválenej platby nebol zapísaný"),
                   codepage::utf8To1250("Platba ") + amountText(amount) +
                       codepage::utf8To1250(" EUR bola schválená, ale súbor s výsledkom pre "
                                            "pokladnicu sa nepodarilo zapísať:\r\n") +
                       path +
                       codepage::utf8To1250("\r\n\r\nPokladnica o platbe nevie. Platbu "
                                            "neopakujte; doklad dokončite podľa terminálu."),
                   MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

} // namespace

bool TDM::writeResultJson() {
    // The file is emptied before the document is built, so that no reader takes the previous
    // operation's document for this one's. Once written it is synced: the running record's mark
    // that the register has its answer, which a restart trusts, comes after, and only for a file
    // both written and synced. A file that cannot be written does not stop the caller (the
    // operation behind the result has already run), but it is logged as an error: a register
    // without its result is what a service technician must be able to trace. A link planted at
    // the path is refused like a file that cannot be opened (never followed).
    const std::string path = pathInProgramFolder(config().exeDir, config().outputPath).string();
    if (resultWithheld_) {
        writeLog("Result file left to the answer of a cut-off request: " + path,
                 HeaderConstants::LOG_INFO);
        resultWritten_ = false;
        return false;
    }
    ++resultWrites_;
    std::string error;
    const bool opened = files().writeFile(path, std::string(), error);
    const std::string document =
        resultJsonText(result, config().type, isConnected(IdTCPClientTerm));
    bool written = false;
    bool synced = false;
    if (!opened) {
        writeLog("Result file cannot be opened: " + path, HeaderConstants::LOG_ERROR);
    } else {
        // Written as a text file of the original platform: a line-feed byte becomes CR LF.
        std::string bytes;
        bytes.reserve(document.size());
        for (char c : document) {
            if (c == '\n') {
                bytes += '\r';
            }
            bytes += c;
        }
        written = files().writeFile(path, bytes, error);
        if (!written) {
            writeLog("Result file not written completely: " + path, HeaderConstants::LOG_ERROR);
        } else {
            synced = files().syncFile(path, error);
            if (!synced) {
                // The register has it; only a power cut now could take it back.
                writeLog("Result file not synced: " + error, HeaderConstants::LOG_ERROR);
            }
        }
    }
    if (!written && approvedMoneyOperation(result)) {
        warnUnwrittenApproval(path, result.amount);
    }
    resultWritten_ = synced;
    return synced;
}
