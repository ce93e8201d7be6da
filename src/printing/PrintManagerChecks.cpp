// The hub's own print-manager commands: the terminal's receipts printed as slip documents
// (TDM::printCardReceipts) and the print manager's identity check (TDM::checkPrinter).
#include "common/DebugLog.h"
#include "common/TextHelpers.h"
#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "printing/PrintFrames.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <exception>

namespace {

// A receipt text shorter than this is a fragment, not a receipt.
constexpr std::size_t shortestReceipt = 11;

// Either bit is enough: both functions below only compare the masked value with 0, so neither
// tells the two kinds of slip apart.
constexpr int slipsOnPrintManager =
    ControlFlag::receiptOnPrintManager | ControlFlag::signatureOnPrintManager;

// Closes the print-manager link when the command ends, however it ends.
struct PrintManagerCloser {
    TDM& hub;
    ~PrintManagerCloser() { hub.disconnectPrintManager(); }
};

std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

} // namespace

bool TDM::printCardReceipts(bool merchant, bool customer) {
    if (!payConfig.prnEnable || (payConfig.controlFlag & slipsOnPrintManager) == 0) {
        return false;
    }
    const std::string merchantText = sellerReceiptText(*this);
    const std::string customerText = customerReceiptText(*this);
    // Lives until the function returns, so both slips go out before the link is closed, and it is
    // closed even when a send throws or both texts are too short.
    const PrintManagerCloser closer{*this};
    bool sent = false;
    if (merchant && merchantText.size() >= shortestReceipt) {
        sent = printManagerSend(slipDocument(merchantText)) || sent;
    }
    if (customer && customerText.size() >= shortestReceipt) {
        // The send stands left of ||, since the other order would skip the customer's slip once
        // the merchant's had gone out. The result is true when at least one slip was sent.
        sent = printManagerSend(slipDocument(customerText)) || sent;
    }
    return sent;
}

bool TDM::checkPrinter(bool force, bool showError) {
    if (!payConfig.prnEnable) {
        return false;
    }
    // Without `force`, a print manager that no slip is configured for counts as fine and is not
    // contacted.
    if (!force && (payConfig.controlFlag & slipsOnPrintManager) == 0) {
        return true;
    }
    std::string answer;
    try {
        // Scoped to the try block: the link is closed before the answer is judged, and on an
        // exception before the handler runs, so it is not held while a message box waits for the
        // user.
        const PrintManagerCloser closer{*this};
        ensureConnected(IdTCPClientRb);
        // A late answer of an earlier exchange must not pass for the identity.
        clearBuffers(IdTCPClientRb, true, false);
        printManagerSend(HeaderConstants::emptyFrameI);
        answer = printManagerRead(8);
    } catch (const std::exception& error) {
        writeLog("Print manager identity check failed: " + codepage::utf8To1250(error.what()),
                 HeaderConstants::LOG_ERROR);
        if (showError) {
            showMessageBox(nullptr, "",
                           ansi("===== Chyba pripojenia tlačiarne =====\r\n\n"
                                "- tlačový manažér nenájdený\r\n"
                                "- zariadenie LZ3900 nenájdené\r\n"
                                "- TCP/IP port obsadený"),
                           MB_OK | MB_ICONWARNING);
        }
        return false;
    }
    // The identifier may stand anywhere in the answer: "AB1" is found in "xxAB1yy". With none
    // configured, a completed exchange is enough, whatever was answered.
    if (payConfig.pmIdentif.empty() || answer.find(payConfig.pmIdentif) != std::string::npos) {
        return true;
    }
    writeLog("Print manager identity check: the answer holds no " + payConfig.pmIdentif,
             HeaderConstants::LOG_ERROR);
    if (showError) {
        showMessageBox(nullptr, ansi("Chyba pripojenia tlačiarne"),
                       ansi("- tlačový manažér nenájdený\r\n"
                            "- zariadenie LZ3900 nenájdené\r\n"
                            "- vadný identifikátor zariadenia ") +
                           payConfig.pmIdentif,
                       MB_OK | MB_ICONWARNING);
    }
    return false;
}
