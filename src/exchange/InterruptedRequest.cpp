// The first tick after a start: a request that a killed run had already sent to the terminal.
// The terminal may have charged the customer, so the request is never run again. Where the
// terminal can tell (ECR2's last transaction), its report decides the answer. The register is
// answered only while its request is still there; a paid document is handed over once (never
// when its earlier hand-over may have printed it); our stale lock and the record are removed, and
// the operator is always shown what became of the payment, in one box.
#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "common/Digest.h"
#include "common/TextHelpers.h"
#include "exchange/ErrorAnswer.h"
#include "exchange/HandOverService.h"
#include "exchange/RequestPoller.h"
#include "exchange/RunningRequestFile.h"
#include "hub/Journal.h"
#include "hub/OperationGuard.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/ExeDir.h"
#include "platform/MessageBox.h"
#include "platform/TrayStatus.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <vector>

namespace {

const std::string& interruptedCaption() {
    static const std::string text = codepage::utf8To1250("Prerušená platobná transakcia");
    return text;
}

// The box's lines (UTF-8).
constexpr const char* cutOffLine = "Predchádzajúce spracovanie tejto požiadavky bolo prerušené.";
constexpr const char* checkLine =
    "Pred jej opakovaním skontrolujte poslednú transakciu na termináli.";
constexpr const char* goneLine = "Požiadavka už neexistuje, pokladnica nedostala odpoveď.";
constexpr const char* unconfirmedLine = "Terminál platbu nepotvrdil.";

// What the register and the tray are told of a payment whose outcome is unknown.
const std::string& interruptedText() {
    static const std::string text =
        codepage::utf8To1250(std::string(cutOffLine) + "\r\n" + checkLine);
    return text;
}

// What became of a paid document.
enum class DocumentFate {
    None,            // no document to print, or nothing to say about it
    HandedOver,      // handed over now
    NotHandedOver,   // the hand-over now failed
    MayNotBePrinted, // the killed run had begun the hand-over
    NotPrinted,      // the killed run had the answer and stopped before the hand-over
    Lost,            // the request, and with it the document, is gone
};

struct Outcome {
    bool present = false;        // the request is still there
    bool answeredBefore = false; // the killed run had the terminal's answer and gave it
    bool terminalTells = false;  // the terminal can be asked for its last transaction (ECR2)
    bool recovered = false;      // ... and reported the payment
    bool approved = false;
    double amount = 0;
    DocumentFate document = DocumentFate::None;
};

std::string boxText(const Outcome& outcome) {
    std::vector<std::string> lines{cutOffLine};
    if (outcome.answeredBefore) {
        lines.emplace_back("Terminál platbu pred prerušením dokončil a pokladnica dostala jej "
                           "výsledok.");
    } else if (!outcome.present) {
        lines.emplace_back(goneLine);
    }
    if (outcome.answeredBefore) {
        // Nothing to add: the register shows the payment's outcome.
    } else if (outcome.recovered) {
        const std::string amount = formatAmount("%0.2f", outcome.amount);
        lines.push_back("Terminál hlási platbu " + amount +
                        (outcome.approved ? " EUR ako schválenú: platbu neopakujte."
                                          : " EUR ako neschválenú."));
    } else if (outcome.terminalTells) {
        lines.emplace_back(unconfirmedLine);
    }
    if (!outcome.answeredBefore && (!outcome.recovered || !outcome.approved)) {
        lines.emplace_back(checkLine);
    }
    switch (outcome.document) {
    case DocumentFate::None:
        break;
    case DocumentFate::HandedOver:
        lines.emplace_back("Doklad k platbe bol odovzdaný na tlač.");
        break;
    case DocumentFate::NotHandedOver:
        lines.emplace_back(
            "Doklad k platbe sa nepodarilo odovzdať na tlač: skontrolujte tlačový manažér.");
        break;
    case DocumentFate::MayNotBePrinted:
        lines.emplace_back("Doklad k platbe možno nebol vytlačený: skontrolujte tlačový manažér.");
        break;
    case DocumentFate::NotPrinted:
        lines.emplace_back("Doklad k platbe nebol odovzdaný na tlač.");
        break;
    case DocumentFate::Lost:
        lines.emplace_back("Doklad k platbe sa nedá vytlačiť: požiadavka už neexistuje.");
        break;
    }
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\r\n") + line;
    }
    return codepage::utf8To1250(text);
}

// The document of a recovered approval, from the request's `bytes` converted as the pipeline
// converts them, handed over as after any approval (with its card slip). The record is marked
// first, so a kill during this hand-over never prints it twice. A failed hand-over is answered
// as the tick answers it: the error document replaces the approval, so the register knows that
// the document was not printed.
DocumentFate handOverRecoveredDocument(TDM& dm, Files& files, Clock& clock,
                                       HandOverService& handOver, const RunningRequestFile& file,
                                       RunningRequest running, const std::string& bytes,
                                       const std::filesystem::path& answerPath) {
    const DocumentFate unprinted =
        running.document ? DocumentFate::NotHandedOver : DocumentFate::None;
    try {
        dm.parseInputFile(bytes);
    } catch (const Exception& failure) {
        writeLog(codepage::qStringToAnsi(failure.message()), HeaderConstants::LOG_ERROR);
        return unprinted;
    } catch (const std::exception& failure) {
        writeLog(failure.what(), HeaderConstants::LOG_ERROR);
        return unprinted;
    }
    if (!dm.documentPending) {
        return DocumentFate::None; // a request in the request format has no document
    }
    running.handOverBegun = true;
    try {
        file.store(running);
    } catch (const std::exception& failure) {
        writeLog(std::string("Running request not stored: ") + failure.what(),
                 HeaderConstants::LOG_ERROR);
    }
    try {
        // False: printing is switched off, as for every other document.
        return handOver.handOverDocument(dm.inputDocument, true, true) ? DocumentFate::HandedOver
                                                                       : DocumentFate::None;
    } catch (const payException& failure) {
        answerFailedRequest(dm, files, answerPath, failure, clock.now());
    } catch (const std::exception& failure) {
        answerUnknownFailure(dm, failure.what());
    }
    return DocumentFate::NotHandedOver;
}

} // namespace

bool RequestPoller::answerInterruptedRequest(OperationGuard& guard) {
    const PayConfig& config = dm_.config();
    const RunningRequestFile file(config.exeDir);
    const std::optional<RunningRequest> running = file.load();
    if (!running) {
        file.remove(); // an incomplete record was cut off before the terminal was asked
        return false;
    }
    // Our own request file and lock only: the record's copies of their paths are never trusted
    // with a read or a deletion. A record that names another request file (the setting changed
    // since) counts as one whose request is gone.
    const std::string path =
        std::filesystem::absolute(pathInProgramFolder(config.exeDir, config.inputFile)).string();
    const std::filesystem::path lockPath = lockFilePath(config.exeDir, config.infoPath);
    const std::filesystem::path answerPath = answerFilePath(config);

    Outcome outcome;
    try {
        outcome.present = running->requestPath == path && files_.lstat(path).exists &&
                          identityOf(path) == running->identity;
    } catch (const std::exception&) {
        outcome.present = false; // gone or unreadable: not the request that was cut off
    }
    if (running->requestPath != path) {
        writeLog("Interrupted request's record names another request file than " + path + ": " +
                     running->requestPath.string(),
                 HeaderConstants::LOG_ERROR);
    }
    if (outcome.present) {
        processed_ = running->identity;
    }
    std::string error;
    if (running->answered || running->handOverBegun) {
        // The killed run had read the terminal's answer and given it to the register (the
        // result file): nothing is asked or answered again (the terminal would not tell a
        // transaction whose answer was read from one before the request). A document whose
        // hand-over had begun is not handed over twice, as the print manager may have printed
        // it; one whose hand-over had not begun is not printed either, as the killed run may
        // have stopped before the operator confirmed the payment (the signature).
        writeLog("Interrupted request found at start after the terminal's answer was read, not "
                 "answered again: " +
                     path,
                 HeaderConstants::LOG_ERROR);
        outcome.answeredBefore = true;
        if (running->handOverBegun) {
            outcome.document = DocumentFate::MayNotBePrinted;
        } else if (running->document) {
            outcome.document = DocumentFate::NotPrinted;
        }
    } else {
        if (outcome.present) {
            writeLog("Interrupted request found at start, not run again: " + path + " (lock " +
                         running->lockTime + ")",
                     HeaderConstants::LOG_ERROR);
            if (!answerPath.empty()) {
                files_.removeRegular(answerPath, error);
            }
        } else {
            writeLog("Interrupted request (lock " + running->lockTime +
                         ") no longer present, nothing answered: " + path,
                     HeaderConstants::LOG_ERROR);
        }
        outcome.terminalTells = config.type == TerminalType::GP;
        try {
            setTrayStatus(codepage::utf8To1250("Overenie prerušenej transakcie..."), TRAY_BUSY);
            outcome.recovered = dm_.recoverInterruptedPayment(running->transType, running->amount,
                                                              running->sent, running->known);
        } catch (const std::exception& failure) {
            writeLog(failure.what(), HeaderConstants::LOG_ERROR);
        }
    }

    if (outcome.recovered) {
        outcome.approved = isLastTransactionApproved(dm_);
        outcome.amount = dm_.result.amount;
        writeLog("Interrupted request's payment found as the terminal's last transaction",
                 HeaderConstants::LOG_INFO);
        setTrayStatus(dmResultText(dm_), TRAY_IDLE);
        if (outcome.present) {
            // The register, still waiting, gets the payment's own result.
            dm_.writeResultJson();
            if (!outcome.approved) {
                writeErrorAnswer(files_, answerPath, PAY_ANSWER_NOT_APPROVED, clock_.now());
            }
        }
        try {
            journalLastReceipt(dm_);
        } catch (const std::exception& failure) {
            writeLog(std::string("Interrupted payment not journalled: ") + failure.what(),
                     HeaderConstants::LOG_ERROR);
        }
        if (outcome.approved && !outcome.present && running->document) {
            outcome.document = DocumentFate::Lost;
        } else if (outcome.approved && outcome.present) {
            std::string bytes;
            std::string openError;
            const HeldFile request = files_.openHeld(path, openError);
            if (request.isOpen() && files_.readAll(request, bytes) &&
                sha256Hex(bytes) == running->identity.digest) {
                outcome.document = handOverRecoveredDocument(dm_, files_, clock_, handOver_, file,
                                                             *running, bytes, answerPath);
            } else {
                writeLog("Cannot read file \"" + path + "\". " + openError,
                         HeaderConstants::LOG_ERROR);
                outcome.document =
                    running->document ? DocumentFate::NotHandedOver : DocumentFate::None;
            }
        }
    } else if (!outcome.answeredBefore) {
        if (outcome.present) {
            std::string message = interruptedText();
            reportEcrError(dm_, message, PAY_ERR_NO_TERMINAL);
            writeErrorAnswer(files_, answerPath, PAY_ERR_NO_TERMINAL, clock_.now());
        }
        writeLog(interruptedText(), HeaderConstants::LOG_ERROR);
        setTrayStatus(interruptedText(), TRAY_ERROR);
    }

    if (outcome.present) {
        try {
            deleteProcessedFile(path, true, true);
        } catch (const std::exception& failure) {
            // Still the operator's box and our clean-up: the request is not run again this run.
            writeLog(failure.what(), HeaderConstants::LOG_ERROR);
        }
    }
    // The lock of the cut-off run would show the register the exchange busy for good. A link or
    // special file planted at its path goes, never what a link points at.
    try {
        files_.removePlanted(lockPath, error);
        if (files_.lstat(lockPath).exists) {
            deleteProcessedFile(lockPath.string(), false, true);
        }
    } catch (const std::exception&) {
        writeLog("Stale lock file not removed: " + lockPath.string(), HeaderConstants::LOG_ERROR);
    }
    file.remove();

    const std::string text = boxText(outcome);
    writeLog(text, HeaderConstants::LOG_ERROR);
    // The box waits for the operator; no terminal operation is left to guard.
    guard.release();
    showMessageBox(nullptr, interruptedCaption(), text, MB_OK | MB_ICONWARNING | MB_TOPMOST);
    return true;
}
