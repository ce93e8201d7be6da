// The first tick after a start: a request that a killed run had already sent to the terminal.
// The terminal may have charged the customer, so the request is never run again. Where the
// terminal can tell (ECR2's last transaction), its report decides the answer. The register is
// answered only while its request is still there; one that cannot be looked at (a share out of
// reach) is answered as such once it is back, also after further starts. A paid document is
// handed over once (never when its earlier hand-over may have printed it); a refund after a
// refused signature that was cut off leaves its outcome unknown, and is answered and shown so;
// our stale lock and the record are removed, and the operator is always shown what became of the
// payment, in one box.
#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "common/Digest.h"
#include "common/TextHelpers.h"
#include "exchange/ErrorAnswer.h"
#include "exchange/HandOverService.h"
#include "exchange/RequestPoller.h"
#include "exchange/RunningRequestFile.h"
#include "exchange/WarningTexts.h"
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

#include <memory>
#include <optional>
#include <string>
#include <utility>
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
constexpr const char* unreachableLine = "Požiadavka je nedostupná, pokladnica zatiaľ nedostala "
                                        "odpoveď; dostane ju, keď bude požiadavka opäť dostupná.";
constexpr const char* unwritableLine =
    "Odpoveď pre pokladnicu sa teraz nedá zapísať; pokladnica ju dostane, keď to bude možné.";
constexpr const char* unconfirmedLine = "Terminál platbu nepotvrdil.";
// A record beside the program that cannot be read whole.
constexpr const char* damagedLine = "Záznam o spracovaní požiadavky je poškodený: ";
constexpr const char* damagedMeansLine =
    "Platba mohla byť prerušená. Nasledujúca požiadavka dostane odpoveď -2004 a nevykoná sa.";
constexpr const char* damagedKeptLine = "Poškodený záznam je uložený ako ";

// What the register and the tray are told of a payment whose outcome is unknown.
const std::string& interruptedText() {
    static const std::string text =
        codepage::utf8To1250(std::string(cutOffLine) + "\r\n" + checkLine);
    return text;
}

} // namespace

// What became of a paid document.
enum class InterruptedDocumentFate {
    None,            // no document to print, or nothing to say about it
    HandedOver,      // handed over now
    NotHandedOver,   // the hand-over now failed
    MayNotBePrinted, // the killed run had begun the hand-over
    NotPrinted,      // the killed run had the answer and stopped before the hand-over
    Lost,            // the request, and with it the document, is gone
};

// What became of an interrupted request, as the restart found it.
struct InterruptedOutcome {
    bool present = false;        // the request is still there
    bool outOfReach = false;     // ... or cannot be looked at now: answered once it is back
    bool unwritable = false;     // ... or its answer cannot be written now: answered once it can
    bool answeredBefore = false; // the killed run had the terminal's answer and gave it
    // ... and the refund after a refused signature went to the terminal: its outcome is unknown
    bool refundCutOff = false;
    bool terminalTells = false; // the terminal can be asked for its last transaction (ECR2)
    bool recovered = false;     // ... and reported the payment
    bool approved = false;
    double amount = 0;
    InterruptedDocumentFate document = InterruptedDocumentFate::None;
};

namespace {

std::string boxText(const InterruptedOutcome& outcome) {
    std::vector<std::string> lines{cutOffLine};
    if (outcome.refundCutOff) {
        lines.push_back(warningtext::payment.before + formatAmount("%0.2f", outcome.amount) +
                        warningtext::refundCutOffAfter);
        lines.emplace_back(warningtext::refundUnknownCheck);
    } else if (outcome.answeredBefore) {
        lines.emplace_back("Terminál platbu pred prerušením dokončil a pokladnica dostala jej "
                           "výsledok.");
    } else if (outcome.unwritable) {
        lines.emplace_back(unwritableLine);
    } else if (outcome.outOfReach) {
        lines.emplace_back(unreachableLine);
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
    case InterruptedDocumentFate::None:
        break;
    case InterruptedDocumentFate::HandedOver:
        lines.emplace_back("Doklad k platbe bol odovzdaný na tlač.");
        break;
    case InterruptedDocumentFate::NotHandedOver:
        lines.emplace_back(
            "Doklad k platbe sa nepodarilo odovzdať na tlač: skontrolujte tlačový manažér.");
        break;
    case InterruptedDocumentFate::MayNotBePrinted:
        lines.emplace_back("Doklad k platbe možno nebol vytlačený: skontrolujte tlačový manažér.");
        break;
    case InterruptedDocumentFate::NotPrinted:
        lines.emplace_back("Doklad k platbe nebol odovzdaný na tlač.");
        break;
    case InterruptedDocumentFate::Lost:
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
InterruptedDocumentFate handOverRecoveredDocument(TDM& dm, Files& files, Clock& clock,
                                                  HandOverService& handOver,
                                                  const RunningRequestFile& file,
                                                  RunningRequest running, const std::string& bytes,
                                                  const std::filesystem::path& answerPath) {
    const InterruptedDocumentFate unprinted =
        running.document ? InterruptedDocumentFate::NotHandedOver : InterruptedDocumentFate::None;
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
        return InterruptedDocumentFate::None; // a request in the request format has no document
    }
    running.handOverBegun = true;
    file.tryStore(running);
    try {
        // False: printing is switched off, as for every other document.
        return handOver.handOverDocument(dm.inputDocument, true, true)
                   ? InterruptedDocumentFate::HandedOver
                   : InterruptedDocumentFate::None;
    } catch (const payException& failure) {
        answerFailedRequest(dm, files, answerPath, failure, clock.now());
    } catch (const std::exception& failure) {
        answerUnknownFailure(dm, failure.what());
    }
    return InterruptedDocumentFate::NotHandedOver;
}

} // namespace

// The paths an interrupted request is answered and cleaned up by: our own request file, answer
// file and lock only. The record's copies of their paths are never trusted with a read or a
// deletion.
struct InterruptedRequestPaths {
    std::string request; // absolute
    std::filesystem::path lock;
    std::filesystem::path answer;
    std::filesystem::path result;
};

namespace {

InterruptedRequestPaths interruptedRequestPaths(const PayConfig& config) {
    return {
        std::filesystem::absolute(pathInProgramFolder(config.exeDir, config.inputFile)).string(),
        lockFilePath(config.exeDir, config.infoPath), answerFilePath(config),
        pathInProgramFolder(config.exeDir, config.outputPath)};
}

// The killed run had read the terminal's answer and given it to the register (the result file).
bool answeredBeforeTheKill(const RunningRequest& running) {
    // The mark alone says the register had its answer: a hand-over begun without it proves
    // nothing. A refund after a refused signature went out only once the purchase's answer was
    // read: the terminal would not tell that refund from the purchase, whatever the register was
    // given.
    return running.answered || running.refundBegun;
}

// The restart answers the register: nothing was answered before the kill, or the refund after a
// refused signature was cut off since.
bool owesAnswer(const RunningRequest& running) {
    return !answeredBeforeTheKill(running) || running.refundBegun;
}

void showInterruptedBox(const InterruptedOutcome& outcome, OperationGuard& guard) {
    const std::string text = boxText(outcome);
    writeLog(text, HeaderConstants::LOG_ERROR);
    // The box waits for the operator; no terminal operation is left to guard.
    guard.release();
    showMessageBox(nullptr, interruptedCaption(), text, MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

} // namespace

bool RequestPoller::startOfRun(OperationGuard& guard) {
    const std::optional<DamagedRecord> damagedMemory = memory_.recall();
    // The terminal's work first: the boxes release the operation guard.
    const bool interrupted = answerInterruptedRequest(guard);
    if (damagedMemory) {
        showDamagedRecord(*damagedMemory, guard);
    }
    if (interrupted || damagedMemory || answerDueRequest(guard)) {
        return true;
    }
    // Owed since an earlier start: the operator is told at each start until a request has run.
    if (memory_.remindsAtStart()) {
        showOwedOutOfReach(guard);
        return true;
    }
    return false;
}

bool RequestPoller::answerInterruptedRequest(OperationGuard& guard) {
    const PayConfig& config = dm_.config();
    const RunningRequestFile file(config.exeDir, files_);
    const RecordFound found = file.read();
    if (found.damaged) {
        // Nothing tells which request it was or how far it went: the first request seen is
        // answered as one whose outcome is unknown, and the file is kept for support.
        const DamagedRecord damaged{file.path(), file.keepAside()};
        memory_.oweUnknown();
        showDamagedRecord(damaged, guard);
        return true;
    }
    if (!found.record) {
        return false;
    }
    const RunningRequest& running = *found.record;
    const InterruptedRequestPaths paths = interruptedRequestPaths(config);
    // Never run again, also when it cannot be looked at now and appears at a later tick. A kill
    // while the owed answer of this very request was given left both records: the running one
    // tells how far that went, and the request is handled once, by it.
    memory_.cutOff(running.identity);
    const RequestReach reach = requestReach(files_, running, paths.request);
    if ((reach == RequestReach::OutOfReach || reach == RequestReach::Replaced) &&
        owesAnswer(running)) {
        // Another file in its place is told apart once it is complete: the same bytes are this
        // request, others end it as gone (answerReplaced).
        deferInterruptedRequest(running, paths, file, reach == RequestReach::OutOfReach, guard);
    } else {
        answerCutOffRequest(running, paths, file, reach, guard);
    }
    return true;
}

void RequestPoller::answerCutOffRequest(const RunningRequest& running,
                                        const InterruptedRequestPaths& paths,
                                        const RunningRequestFile& file, RequestReach reach,
                                        OperationGuard& guard) {
    InterruptedOutcome outcome;
    outcome.present = reach == RequestReach::Present;
    if (outcome.present && owesAnswer(running) && !answerWritable(paths)) {
        // A share back read-only: neither the terminal is asked nor anything answered yet.
        outcome.unwritable = true;
        deferUnwritten(running, file, outcome, guard);
        return;
    }
    // The file answered: the request itself or a copy of its bytes.
    std::optional<RequestIdentity> answered;
    if (outcome.present) {
        try {
            answered = requestIdentityOf(files_, paths.request);
        } catch (const std::exception&) {
            answered = running.identity; // gone since: its deletion finds nothing to match
        }
    }
    learnInterruptedOutcome(running, paths, outcome);
    bool written = true;
    if (outcome.recovered) {
        written = answerRecoveredPayment(running, paths, file, outcome);
    } else if (!outcome.answeredBefore || outcome.refundCutOff) {
        written = answerUnknownOutcome(paths, outcome.present);
    }
    if (!written) {
        // The register has no answer: the request stays owed, its files and lock as they are.
        outcome.unwritable = true;
        deferUnwritten(running, file, outcome, guard);
        return;
    }
    // The register has had its answer, or the request is gone and the box tells so: no later
    // start may answer, ask or show it again, so before the box (the program may be killed
    // while it is open) no record says that an answer is still owed.
    memory_.settle(running, answered);
    removeInterruptedFiles(paths, outcome.present);
    // A request that stays (its deletion refused, or its folder out of reach before it went)
    // and one answered before the kill that cannot be looked at now is remembered as done
    // beside the program, owing nothing, until it is gone.
    if (reach == RequestReach::OutOfReach) {
        memory_.keepDone(running);
    } else if (answered) {
        memory_.keepIfStays(running, *answered, paths.request);
    }
    file.remove();
    showInterruptedBox(outcome, guard);
}

void RequestPoller::deferInterruptedRequest(const RunningRequest& running,
                                            const InterruptedRequestPaths& paths,
                                            const RunningRequestFile& file, bool remind,
                                            OperationGuard& guard) {
    writeLog("Interrupted request (lock " + running.lockTime +
                 ") cannot be told apart now, answered once it appears: " + paths.request,
             HeaderConstants::LOG_ERROR);
    // Neither is the terminal asked nor the register answered now: both are done once the
    // request appears, as for a request that was there at the start, also after a further
    // start. Not remembered beyond this run, the running record stays for the next start.
    const bool remembered = memory_.owe(running);
    answerUnknownOutcome(paths, false);
    removeInterruptedFiles(paths, false);
    if (remembered) {
        file.remove();
    }
    if (remind) {
        InterruptedOutcome outcome;
        outcome.outOfReach = true;
        showInterruptedBox(outcome, guard);
    }
}

void RequestPoller::deferUnwritten(const RunningRequest& running, const RunningRequestFile& file,
                                   InterruptedOutcome& outcome, OperationGuard& guard) {
    writeLog("Interrupted request's answer cannot be written, owed until it can: " +
                 running.requestPath.string(),
             HeaderConstants::LOG_ERROR);
    owedPausedUntilMs_ = clock_.tickMs() + owedRetryMs;
    if (memory_.owe(running)) {
        file.remove();
    }
    setTrayStatus(interruptedText(), TRAY_ERROR);
    if (unwrittenShown_.insert(running.identity.digest).second) {
        showInterruptedBox(outcome, guard);
    }
}

bool RequestPoller::answerWritable(const InterruptedRequestPaths& paths) {
    return files_.writable(paths.result) && (paths.answer.empty() || files_.writable(paths.answer));
}

void RequestPoller::showOwedOutOfReach(OperationGuard& guard) {
    writeLog("Interrupted request whose answer is owed is still out of reach",
             HeaderConstants::LOG_ERROR);
    setTrayStatus(interruptedText(), TRAY_ERROR);
    InterruptedOutcome outcome;
    outcome.outOfReach = true;
    showInterruptedBox(outcome, guard);
}

void RequestPoller::showDamagedRecord(const DamagedRecord& damaged, OperationGuard& guard) {
    std::string text = std::string(damagedLine) + damaged.path.string() + "\r\n" +
                       damagedMeansLine + "\r\n" + checkLine;
    if (damaged.keptAs) {
        text += "\r\n" + std::string(damagedKeptLine) + damaged.keptAs->string();
    }
    text = codepage::utf8To1250(text);
    setTrayStatus(interruptedText(), TRAY_ERROR);
    writeLog(text, HeaderConstants::LOG_ERROR);
    guard.release();
    showMessageBox(nullptr, interruptedCaption(), text, MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

void RequestPoller::answerOwed(RunningRequest owed, RequestReach reach, OperationGuard& guard) {
    const InterruptedRequestPaths paths = interruptedRequestPaths(dm_.config());
    writeLog(std::string("Interrupted request whose answer is owed is ") +
                 (reach == RequestReach::Present ? "there: " : "gone: ") + paths.request,
             HeaderConstants::LOG_ERROR);
    // Handled now as a request there at the start is: the running record written meanwhile (the
    // answer's mark, the hand-over) is one like any, which owes nothing.
    owed.answerOwed = false;
    owed.silent = false;
    answerCutOffRequest(owed, paths, RunningRequestFile(dm_.config().exeDir, files_), reach,
                        guard);
}

bool RequestPoller::owedAnswersPaused() const {
    return clock_.tickMs() < owedPausedUntilMs_;
}

bool RequestPoller::answerDueRequest(OperationGuard& guard) {
    if (owedAnswersPaused()) {
        return false;
    }
    const std::optional<RequestMemory::Due> due =
        memory_.due(interruptedRequestPaths(dm_.config()).request);
    if (due) {
        answerOwed(due->record, due->reach, guard);
    }
    return due.has_value();
}

void RequestPoller::answerOwedFile(const RequestIdentity& identity, OperationGuard& guard) {
    if (owedAnswersPaused()) {
        return;
    }
    if (std::optional<RunningRequest> owed = memory_.owedWith(identity)) {
        answerOwed(*owed, RequestReach::Present, guard);
        return;
    }
    const InterruptedRequestPaths paths = interruptedRequestPaths(dm_.config());
    // The first request after a damaged record: answered as one whose outcome is unknown.
    if (!answerWritable(paths)) {
        owedPausedUntilMs_ = clock_.tickMs() + owedRetryMs;
        return;
    }
    writeLog("First request after a damaged record, answered -2004 and not run: " +
                 paths.request,
             HeaderConstants::LOG_ERROR);
    removeStaleAnswer(paths, true);
    if (!answerUnknownOutcome(paths, true)) {
        owedPausedUntilMs_ = clock_.tickMs() + owedRetryMs;
        return;
    }
    memory_.settleUnknown(identity);
    removeInterruptedFiles(paths, true);
}

bool RequestPoller::answerReplaced(const std::string& path, OperationGuard& guard) {
    // Its very folder holds another request, complete: the owed one is gone, and shown so
    // before that one runs.
    const std::optional<RunningRequest> replaced =
        memory_.replacedBy(std::filesystem::absolute(path));
    if (replaced) {
        answerOwed(*replaced, RequestReach::Gone, guard);
    }
    return replaced.has_value();
}

void RequestPoller::learnInterruptedOutcome(const RunningRequest& running,
                                            const InterruptedRequestPaths& paths,
                                            InterruptedOutcome& outcome) {
    const std::string& path = paths.request;
    if (answeredBeforeTheKill(running)) {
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
        if (running.refundBegun) {
            // The purchase's answer is no longer the request's: the refund's is unknown, and the
            // register is answered as for any request whose outcome is unknown.
            outcome.refundCutOff = true;
            outcome.amount = running.amount;
            removeStaleAnswer(paths, outcome.present);
        }
        if (running.handOverBegun) {
            outcome.document = InterruptedDocumentFate::MayNotBePrinted;
        } else if (running.document) {
            outcome.document = InterruptedDocumentFate::NotPrinted;
        }
        return;
    }
    if (outcome.present) {
        writeLog("Interrupted request found at start, not run again: " + path + " (lock " +
                     running.lockTime + ")",
                 HeaderConstants::LOG_ERROR);
        removeStaleAnswer(paths, true);
    } else {
        writeLog("Interrupted request (lock " + running.lockTime +
                     ") no longer present, nothing answered: " + path,
                 HeaderConstants::LOG_ERROR);
    }
    // A hand-over begun without the mark that the register had its answer tells nothing of the
    // answer, but the print manager may have printed the document: it is never handed over again.
    if (running.handOverBegun) {
        outcome.document = InterruptedDocumentFate::MayNotBePrinted;
    }
    // Where the terminal can tell, its last transaction says what became of the payment.
    outcome.terminalTells = dm_.config().type == TerminalType::GP;
    try {
        setTrayStatus(codepage::utf8To1250("Overenie prerušenej transakcie..."), TRAY_BUSY);
        outcome.recovered = dm_.recoverInterruptedPayment(running.transType, running.amount,
                                                          running.sent, running.known);
    } catch (const std::exception& failure) {
        writeLog(failure.what(), HeaderConstants::LOG_ERROR);
    }
}

bool RequestPoller::answerRecoveredPayment(const RunningRequest& running,
                                           const InterruptedRequestPaths& paths,
                                           const RunningRequestFile& file,
                                           InterruptedOutcome& outcome) {
    outcome.approved = isLastTransactionApproved(dm_);
    outcome.amount = dm_.result.amount;
    writeLog("Interrupted request's payment found as the terminal's last transaction",
             HeaderConstants::LOG_INFO);
    setTrayStatus(dmResultText(dm_), TRAY_IDLE);
    RunningRequest marked = running;
    if (outcome.present) {
        // The register, still waiting, gets the payment's own result.
        bool written = dm_.writeResultJson();
        if (!outcome.approved) {
            written =
                writeErrorAnswer(files_, paths.answer, PAY_ANSWER_NOT_APPROVED, clock_.now()) &&
                written;
        }
        // The register has its answer: a kill from here on must not have the next start ask the
        // terminal, answer and journal the payment again. As the live run marks it: a declined
        // payment has no document to print. Unwritten, the next start asks the terminal again.
        if (!written) {
            // Journalled and handed over once the register has it.
            return false;
        }
        marked.answered = true;
        marked.document = running.document && outcome.approved;
        file.tryStore(marked);
    }
    try {
        journalLastReceipt(dm_);
    } catch (const std::exception& failure) {
        writeLog(std::string("Interrupted payment not journalled: ") + failure.what(),
                 HeaderConstants::LOG_ERROR);
    }
    if (!outcome.approved || running.handOverBegun) {
        return true;
    }
    if (!outcome.present) {
        if (running.document) {
            outcome.document = InterruptedDocumentFate::Lost;
        }
        return true;
    }
    std::string bytes;
    std::string openError;
    const HeldFile request = files_.openHeld(paths.request, openError);
    if (request.isOpen() && files_.readAll(request, bytes, maxRequestSize) == BoundedRead::Read &&
        sha256Hex(bytes) == running.identity.digest) {
        outcome.document = handOverRecoveredDocument(dm_, files_, clock_, handOver_, file, marked,
                                                     bytes, paths.answer);
    } else {
        writeLog("Cannot read file \"" + paths.request + "\". " + openError,
                 HeaderConstants::LOG_ERROR);
        outcome.document = running.document ? InterruptedDocumentFate::NotHandedOver
                                            : InterruptedDocumentFate::None;
    }
    return true;
}

void RequestPoller::removeStaleAnswer(const InterruptedRequestPaths& paths, bool present) {
    // The answer the restart writes starts a fresh file, as after any request taken over.
    std::string error;
    if (present && !paths.answer.empty()) {
        files_.removeRegular(paths.answer, error);
    }
}

bool RequestPoller::answerUnknownOutcome(const InterruptedRequestPaths& paths, bool present) {
    bool written = true;
    if (present) {
        std::string message = interruptedText();
        reportEcrError(dm_, message, PAY_ERR_NO_TERMINAL);
        written = dm_.resultWritten();
        // Both files are the register's answer, as after a declined payment.
        written = (paths.answer.empty() ||
                   writeErrorAnswer(files_, paths.answer, PAY_ERR_NO_TERMINAL, clock_.now())) &&
                  written;
    }
    writeLog(interruptedText(), HeaderConstants::LOG_ERROR);
    setTrayStatus(interruptedText(), TRAY_ERROR);
    return written;
}

void RequestPoller::removeInterruptedFiles(const InterruptedRequestPaths& paths, bool present) {
    if (present) {
        try {
            deleteProcessedFile(paths.request, true, true);
        } catch (const std::exception& failure) {
            // Still the operator's box and our clean-up: the request is not run again this run.
            writeLog(failure.what(), HeaderConstants::LOG_ERROR);
        }
    }
    // The lock of the cut-off run would show the register the exchange busy for good. A link or
    // special file planted at its path goes, never what a link points at.
    try {
        std::string error;
        files_.removePlanted(paths.lock, error);
        if (files_.lstat(paths.lock).exists) {
            deleteProcessedFile(paths.lock.string(), false, true);
        }
    } catch (const std::exception&) {
        writeLog("Stale lock file not removed: " + paths.lock.string(), HeaderConstants::LOG_ERROR);
    }
}
