// The first tick after a start: a request that a killed run had already sent to the terminal.
// The terminal may have charged the customer, so the request is never run again. The register is
// told that it was cut off (or, where the terminal can tell, given the payment's own result), the
// request and the stale lock are removed, and the operator is warned to check the terminal.
#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "common/TextHelpers.h"
#include "exchange/ErrorAnswer.h"
#include "exchange/RequestPoller.h"
#include "exchange/RunningRequestFile.h"
#include "hub/Journal.h"
#include "hub/OperationGuard.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TrayStatus.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

namespace {

const std::string& interruptedCaption() {
    static const std::string text = codepage::utf8To1250("Prerušená platobná transakcia");
    return text;
}

const std::string& interruptedText() {
    static const std::string text = codepage::utf8To1250(
        "Predchádzajúce spracovanie tejto požiadavky bolo prerušené.\r\nPred jej opakovaním "
        "skontrolujte poslednú transakciu na termináli.");
    return text;
}

} // namespace

bool RequestPoller::answerInterruptedRequest(OperationGuard& guard) {
    const RunningRequestFile file(dm_.config().exeDir);
    const std::optional<RunningRequest> running = file.load();
    if (!running) {
        file.remove(); // an incomplete record was cut off before the terminal was asked
        return false;
    }
    const std::string path = running->requestPath.string();
    const std::string lockPath = running->lockPath.string();
    // The lock of the cut-off run would show the register the exchange busy for good.
    const auto removeStaleLock = [&] {
        try {
            if (files_.lstat(lockPath).exists) {
                deleteProcessedFile(lockPath, false, true);
            }
        } catch (const std::exception&) {
            writeLog("Stale lock file not removed: " + lockPath, HeaderConstants::LOG_ERROR);
        }
    };

    bool present = false;
    try {
        present = files_.lstat(path).exists && identityOf(path) == running->identity;
    } catch (const std::exception&) {
        present = false; // gone or unreadable: not the request that was cut off
    }
    if (!present) {
        writeLog("Interrupted request (lock " + running->lockTime +
                     ") no longer present, nothing answered: " + path,
                 HeaderConstants::LOG_INFO);
        removeStaleLock();
        file.remove();
        return false;
    }

    writeLog("Interrupted request found at start, not run again: " + path + " (lock " +
                 running->lockTime + ")",
             HeaderConstants::LOG_ERROR);
    const std::string& infoPath = dm_.config().infoPath;
    std::string error;
    if (!infoPath.empty()) {
        files_.removeRegular(infoPath, error);
    }
    processed_ = running->identity;

    bool recovered = false;
    try {
        setTrayStatus(codepage::utf8To1250("Overenie prerušenej transakcie..."), TRAY_BUSY);
        recovered =
            dm_.recoverInterruptedPayment(running->transType, running->amount, running->sent);
    } catch (const std::exception& failure) {
        writeLog(failure.what(), HeaderConstants::LOG_ERROR);
    }
    if (recovered) {
        writeLog("Interrupted request answered with the terminal's last transaction",
                 HeaderConstants::LOG_INFO);
        setTrayStatus(dmResultText(dm_), TRAY_IDLE);
        if (!isLastTransactionApproved(dm_)) {
            writeErrorAnswer(files_, infoPath, PAY_ANSWER_NOT_APPROVED, clock_.now());
        }
        journalLastReceipt(dm_);
    } else {
        std::string message = interruptedText();
        reportEcrError(dm_, message, PAY_ERR_NO_TERMINAL);
        writeErrorAnswer(files_, infoPath, PAY_ERR_NO_TERMINAL, clock_.now());
        writeLog(interruptedText(), HeaderConstants::LOG_ERROR);
        setTrayStatus(interruptedText(), TRAY_ERROR);
    }
    deleteProcessedFile(path, true, true);
    removeStaleLock();
    file.remove();
    if (!recovered) {
        // The box waits for the operator; no terminal operation is left to guard.
        guard.release();
        showMessageBox(nullptr, interruptedCaption(), interruptedText(),
                       MB_OK | MB_ICONWARNING | MB_TOPMOST);
    }
    return true;
}
