#include "exchange/RequestPoller.h"

#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "common/Digest.h"
#include "common/TextHelpers.h"
#include "exchange/ErrorAnswer.h"
#include "exchange/HandOverService.h"
#include "exchange/RequestEndWarning.h"
#include "exchange/RequestExecution.h"
#include "exchange/RunningRequestFile.h"
#include "exchange/UnprotectedRunWarning.h"
#include "hub/Journal.h"
#include "hub/OperationGuard.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/ExeDir.h"
#include "platform/MessageBox.h"
#include "platform/PollTimer.h"
#include "platform/TrayStatus.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

using namespace std::chrono_literals;

struct AnsiTexts {
    std::string busyHint = codepage::utf8To1250(
        "Spracovanie platobnej transakcie.\r\nČakám na potvrdenie z terminálu... ");
    std::string balloonTitle = codepage::utf8To1250("Platobná transakcie");
    std::string unknownError = codepage::utf8To1250("Neznáma chyba...");
};

const AnsiTexts& texts() {
    static const AnsiTexts instance;
    return instance;
}

bool sameFile(const FileInfo& a, const FileInfo& b) {
    return a.size == b.size && a.modifiedNs == b.modifiedNs && a.createdMs == b.createdMs &&
           a.device == b.device && a.inode == b.inode;
}

} // namespace

std::filesystem::path lockFilePath(const std::string& exeDir, const std::string& infoPath) {
    const std::filesystem::path answer = pathInProgramFolder(exeDir, infoPath);
    return (answer.empty() ? std::filesystem::path(exeDir) : answer.parent_path()) / "Corvane.lck";
}

std::filesystem::path answerFilePath(const PayConfig& config) {
    return pathInProgramFolder(config.exeDir, config.infoPath);
}

bool isLastTransactionApproved(const TDM& dm) {
    return dm.result.acceptSts == 1;
}

std::string dmResultText(const TDM& dm) {
    return dm.result.respMsg;
}

Completeness requestCompleteness(WriteState watch, WriterState lease) {
    if (lease == WriterState::StillOpen || watch == WriteState::Writing) {
        return Completeness::NotYet;
    }
    if (watch == WriteState::Finished || lease == WriterState::Idle) {
        return Completeness::Complete;
    }
    return Completeness::IfSettled;
}

RequestPoller::RequestPoller(TDM& dm, Clock& clock, Files& files, HandOverService& handOver,
                             PollTimer& timer, WriteWatch* watch)
    : dm_(dm), clock_(clock), files_(files), handOver_(handOver), timer_(timer),
      ownWatch_(watch == nullptr ? std::make_unique<InotifyWriteWatch>() : nullptr),
      watch_(watch == nullptr ? *ownWatch_ : *watch), memory_(dm.config().exeDir, files) {
    // Watched from the start: a request written before the first tick (the start-up sequence
    // runs first) is then known as well. The folder is the one the ticks use.
    const PayConfig& config = dm_.config();
    if (!config.inputFile.empty()) {
        watch_.state(pathInProgramFolder(config.exeDir, config.inputFile));
    }
}

RequestPoller::~RequestPoller() = default;

void RequestPoller::refuseTooLarge(const std::string& path, const FileInfo& info,
                                   const std::string& why) {
    if (tooLarge_.valid && sameFile(tooLarge_.info, info)) {
        return;
    }
    tooLarge_ = {true, info};
    writeLog("Request file too large, not taken: " + path + " (" + why + ")",
             HeaderConstants::LOG_ERROR);
}

void RequestPoller::refuseUnreadable(const std::string& path, const FileInfo& info) {
    if (unreadable_.valid && sameFile(unreadable_.info, info)) {
        return;
    }
    unreadable_ = {true, info};
    throw std::runtime_error("Cannot read file \"" + path + "\".");
}

bool RequestPoller::settled(const FileInfo& info) {
    const std::int64_t now = clock_.tickMs();
    if (!lastSeen_.valid || !sameFile(lastSeen_.info, info)) {
        lastSeen_ = {true, info, now};
        return false;
    }
    return now - lastSeen_.sinceMs >= settleMs;
}

void RequestPoller::logSettleFallback(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
    if (!settleLogged_.insert(folder).second) {
        return;
    }
    std::string reason = watch_.unavailableReason();
    if (reason.empty()) {
        reason = "a request there was written before the folder was watched (or the watch lost "
                 "events) and its writer cannot be probed";
    }
    writeLog("Request folder " + folder + ": " + reason + "; a request there is taken once it " +
                 "stayed unchanged for " + std::to_string(settleMs / 1000) + " s.",
             HeaderConstants::LOG_ERROR);
}

bool RequestPoller::checkRequestFile(const std::string& path) {
    // Every tick, also while there is no request: the watch must be up before the register
    // writes, and the kernel's queue is emptied.
    watch_.state(path);
    std::string error;
    HeldFile file = files_.openHeld(path, error);
    if (!file.isOpen()) {
        lastSeen_ = {};
        // Forgotten only once it is gone: a folder out of reach for a while says nothing of it.
        memory_.forgetGone(std::filesystem::absolute(path));
        return false;
    }
    const FileInfo info = files_.stat(path);
    if (!info.exists) {
        return false; // gone since it was opened: as if it had not been there
    }
    if (info.size > maxRequestSize) {
        refuseTooLarge(path, info, std::to_string(info.size) + " bytes");
        return false;
    }
    // Found too large by reading it (below): not read again while it stays as it was.
    if (tooLarge_.valid && sameFile(tooLarge_.info, info)) {
        return false;
    }
    // A file that its writer still has open may be half-written. The kernel's account of the
    // folder's writers is asked after the file was opened, so it covers every write before.
    // The watch answers only for a regular file at that name: the writes through a link are
    // reported in its target's folder.
    const WriterState lease = files_.writerState(file);
    const WriteState watched =
        files_.lstat(path).regular ? watch_.state(path) : WriteState::Unknown;
    switch (requestCompleteness(watched, lease)) {
    case Completeness::NotYet:
        lastSeen_ = {};
        return false;
    case Completeness::IfSettled:
        logSettleFallback(path);
        if (!settled(info)) {
            return false;
        }
        break;
    case Completeness::Complete:
        break;
    }
    // The size its status reports is no bound: a link to a file of the kernel's (/proc) reports
    // 0 and would be read without end.
    std::string bytes;
    switch (files_.readAll(file, bytes, maxRequestSize)) {
    case BoundedRead::Read:
        break;
    case BoundedRead::TooLarge:
        refuseTooLarge(path, info, "more than " + std::to_string(maxRequestSize) + " bytes read");
        return false;
    case BoundedRead::Failed:
        // A failing disk or share fails the same way on every tick: the operator is told once.
        refuseUnreadable(path, info);
        return false;
    }
    unreadable_ = {};
    file.close();
    current_ = {info.createdMs, sha256Hex(bytes)};
    switch (memory_.standing(current_)) {
    case RequestStanding::New:
        return true;
    case RequestStanding::Owed:
        owedSeen_ = current_; // answered as the owed request it is, never run
        return false;
    case RequestStanding::Done:
        break;
    }
    // Each try at a file that cannot be deleted holds the main thread for seconds: once given
    // up, it is not tried on every tick.
    if (!memory_.deletionGivenUp()) {
        deleteProcessedFile(path, true, true);
    }
    return false;
}

bool RequestPoller::readRequestFile(const std::string& path) {
    requestPath_ = path;
    std::string error;
    requestHandle_ = files_.openHeld(path, error);
    if (!requestHandle_.isOpen()) {
        return false;
    }
    clock_.sleep(100ms);
    std::string bytes;
    const bool read = files_.readAll(requestHandle_, bytes, maxRequestSize) == BoundedRead::Read;
    const FileInfo info = files_.stat(path);
    // The bytes must be those the change check saw complete: a request rewritten in between
    // would be run under the identity of the earlier one, and never be deleted afterwards.
    if (read && bytes.size() >= 2 && info.exists &&
        static_cast<std::int64_t>(bytes.size()) == info.size &&
        sha256Hex(bytes) == current_.digest) {
        requestData_ = std::move(bytes);
        writeLog(requestData_, HeaderConstants::LOG_FROM_APP);
        return true;
    }
    requestData_.clear();
    requestHandle_.close();
    return false;
}

bool RequestPoller::deleteProcessedFile(const std::string& path, bool matchDone, bool force) {
    // The register may delete the request itself meanwhile; gone is deleted.
    if (matchDone && !files_.lstat(path).exists) {
        return true;
    }
    const RequestIdentity reference = requestIdentityOf(files_, path);
    if (matchDone && !(reference == memory_.done())) {
        return true; // no longer the request that was taken over
    }
    try {
        std::string error;
        HeldFile file = files_.openHeld(path, error);
        if (file.isOpen()) {
            const std::int64_t size = files_.stat(path).size;
            file.close();
            if (size <= 1 && !force) {
                return true;
            }
        }
        for (int attempt = 1;; ++attempt) {
            const FileInfo info = files_.stat(path);
            if (!info.exists) {
                return true;
            }
            if (info.createdMs != reference.createdMs ||
                requestIdentityOf(files_, path).digest != reference.digest) {
                return true;
            }
            files_.removeRegular(path, error);
            // A removal takes effect at once here: wait only for a file that is still there.
            if (!files_.lstat(path).exists) {
                return true;
            }
            if (attempt == maxDeleteAttempts) {
                if (matchDone) {
                    memory_.giveUpDeletion(path);
                    writeLog("File cannot be deleted: " + path +
                                 " (not tried again until a new request is written there)",
                             HeaderConstants::LOG_ERROR);
                } else {
                    writeLog("File cannot be deleted: " + path, HeaderConstants::LOG_ERROR);
                }
                return false;
            }
            clock_.sleep(250ms);
        }
    } catch (...) {
        return false;
    }
}

void RequestPoller::timerFileTimer() {
    timer_.setPollEnabled(false);
    std::string escaped;
    try {
        OperationGuard guard(dm_.operations());
        if (guard.acquired()) {
            runTick(guard);
        }
    } catch (const payException& error) {
        escaped = error.messageAnsi();
    } catch (const Exception& error) {
        escaped = codepage::qStringToAnsi(error.message());
    } catch (const std::exception& error) {
        escaped = error.what();
    } catch (...) {
        escaped = texts().unknownError;
    }
    timer_.setPollEnabled(true);
    if (!escaped.empty()) {
        reportEscaped(escaped);
    }
}

void RequestPoller::reportEscaped(const std::string& message) {
    writeLog(message, HeaderConstants::LOG_ERROR);
    // Ticks go on while the box is open; their errors are only logged.
    if (reportOpen_) {
        return;
    }
    reportOpen_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{reportOpen_};
    showMessageBox(nullptr, "Lumira", message, MB_OK | MB_ICONERROR);
}

void RequestPoller::runTick(OperationGuard& guard) {
    const PayConfig& config = dm_.config();
    const std::string path = pathInProgramFolder(config.exeDir, config.inputFile).string();
    const std::string infoPath = answerFilePath(config).string();
    const std::filesystem::path lockPath = lockFilePath(config.exeDir, config.infoPath);
    const DateTime tickTime = clock_.now();

    if (!interruptedChecked_) {
        interruptedChecked_ = true;
        if (startOfRun(guard)) {
            return;
        }
    }
    if (answerDueRequest(guard)) {
        return;
    }
    owedSeen_.reset();
    if (!checkRequestFile(path)) {
        // An owed request, complete since its reach was looked at (or seen first as a copy).
        if (owedSeen_) {
            answerOwedFile(*owedSeen_, guard);
        }
        return;
    }
    if (answerReplaced(path, guard)) {
        return;
    }
    if (!readRequestFile(path)) {
        return;
    }
    // Declared before everything that ends the request, so it goes last: a kill before the
    // request file is deleted must still find the record at the next start.
    const RunningRequestFile runningFile(config.exeDir, files_);
    const RunningRequestFile::RemovalAtEnd runningEnds(runningFile);
    std::string error;
    if (!infoPath.empty()) {
        files_.removeRegular(infoPath, error);
    }
    memory_.taken(current_, std::filesystem::absolute(path));
    if (config.pmReleaseFile) {
        requestHandle_.close();
        deleteProcessedFile(path, true, config.delAllways);
    }
    // A link, FIFO or device planted at the lock's path is removed (never followed, never
    // waited on): the lock is ours to write.
    files_.removePlanted(lockPath, error);
    files_.appendFile(lockPath, logTimestamp(tickTime) + "\r\n", error);

    bool ok = false;
    // An earlier request's payment and operation never count for this one.
    ending_ = {};
    std::exception_ptr unhandled;
    try {
        setTrayStatus(texts().busyHint, TRAY_BUSY);
        try {
            processRequest(ok, runningFile,
                           {.requestPath = std::filesystem::absolute(path),
                            .identity = memory_.done(),
                            .lockPath = std::filesystem::absolute(lockPath),
                            .lockTime = logTimestamp(tickTime),
                            .folder = folderOf(files_, path)});
        } catch (const payException& payError) {
            ending_.code = payError.getCode();
            answerFailedRequest(dm_, files_, infoPath, payError, clock_.now());
        } catch (const std::exception& other) {
            ending_.code = PAY_ANSWER_UNKNOWN_ERROR;
            answerUnknownFailure(dm_, other.what());
        } catch (...) {
            ending_.code = PAY_ANSWER_UNKNOWN_ERROR;
            answerUnknownFailure(dm_, "");
        }
        warnOperator(guard);
    } catch (...) {
        unhandled = std::current_exception();
    }

    if (ok) {
        showBalloon(texts().balloonTitle, dm_.transactionSummaryText(), false, config.showNotify);
    }
    // The lock file goes whatever happens to the request file: a lock left behind would show
    // the register the exchange busy for good.
    std::exception_ptr closing;
    if (requestHandle_.isOpen()) {
        requestHandle_.close();
        try {
            deleteProcessedFile(path, true, config.delAllways);
        } catch (...) {
            closing = std::current_exception();
        }
    }
    // Something planted at the lock's path would show the register the exchange busy for good
    // as well.
    files_.removePlanted(lockPath, error);
    deleteProcessedFile(lockPath.string(), false, true);
    warnUnprotected(runningFile, guard);
    if (unhandled) {
        std::rethrow_exception(unhandled);
    }
    if (closing) {
        std::rethrow_exception(closing);
    }
}

void RequestPoller::processRequest(bool& ok, const RunningRequestFile& file,
                                   RunningRequest running) {
    bool paymentRefused = false;
    bool stored = false;
    const auto store = [&] {
        stored = true;
        // The payment still runs: a folder we cannot write must not stop the shop's card
        // payments; only a kill during this request would go unnoticed at the next start.
        std::optional<std::string> failure = file.tryStore(running);
        if (failure && !unprotectedWarned_ && !unprotectedReason_) {
            unprotectedReason_ = std::move(failure);
        }
    };
    RequestSteps steps;
    steps.beforeTerminal = [&](int type, double amount) {
        ending_.operation = type;
        running.transType = type;
        running.amount = amount;
        running.sent = clock_.now();
        running.known = dm_.knownTransactions();
        running.document = dm_.documentPending;
        store();
    };
    // The operator repeats the declined operation: the record keeps what the driver knows now
    // (the decline among it) and when the frame goes out again, as for the first one.
    steps.beforeRepeat = [&] {
        running.sent = clock_.now();
        running.known = dm_.knownTransactions();
        store();
    };
    // The register has the terminal's answer (the result file, and for a declined operation the
    // line answer too): a kill from here on must not have the next start answer the request as
    // if nothing was known. Both files are on the disk before this mark, and a file that did not
    // reach it leaves the mark unset: the next start then treats the outcome as unknown.
    const auto markAnswered = [&] {
        if (stored && !running.answered && dm_.resultWritten()) {
            running.answered = true;
            running.document = running.document && isLastTransactionApproved(dm_);
            store();
        }
    };
    steps.answerRead = [&] {
        // From here until the request ends, an error leaves money moved that the register is
        // told failed.
        ending_.moved = moneyMovedBy(dm_.result);
        // A declined answer is marked once its line answer is written, after the declined slip.
        if (isLastTransactionApproved(dm_)) {
            markAnswered();
        }
    };
    steps.refundAfterSignature = [&] {
        ending_.refundAfterSignature = true;
        // A kill from here on leaves the refund's outcome unknown: the next start must not take
        // the purchase's answer for the request's. The document is not printed after a refused
        // signature.
        if (stored) {
            running.refundBegun = true;
            running.document = false;
            store();
        }
    };
    ok = processEcrRequest(dm_, requestData_, dm_.config().controlFlagZero, paymentRefused, steps);
    if (paymentRefused && isLastTransactionApproved(dm_)) {
        ending_.moved.reset(); // the refund gave the money back
    }
    if (ok) {
        trayStatusService().setTrayHint(dmResultText(dm_));
        if (!isLastTransactionApproved(dm_) || paymentRefused) {
            // The declined slip alone, in the empty frame (not sent when no slip goes in).
            handOver_.handOverDocument(HeaderConstants::emptyFrameN, false, true);
            if (writeErrorAnswer(files_, answerFilePath(dm_.config()), PAY_ANSWER_NOT_APPROVED,
                                 clock_.now())) {
                markAnswered();
            }
        }
        journalLastReceipt(dm_);
    }
    if (dm_.documentPending) {
        if (stored) {
            // From here on the print manager may print the document: a kill now must not let
            // the next start print it a second time.
            running.handOverBegun = true;
            store();
        }
        if (ending_.moved) {
            ending_.moved->inDocumentHandOver = true;
        }
        handOver_.handOverDocument(dm_.inputDocument, true, ok);
    }
    // The request is complete: the register knows of the money moved. A purchase whose refund
    // gave nothing back stays for the operator's box (the register was told it was not approved).
    if (!ending_.refundAfterSignature) {
        ending_.moved.reset();
    }
    trayStatusService().setTrayImage(TRAY_IDLE);
}

void RequestPoller::warnUnprotected(const RunningRequestFile& file, OperationGuard& guard) {
    if (!unprotectedReason_) {
        return;
    }
    unprotectedWarned_ = true;
    const OperatorBox box = unprotectedRunBox(file.path(), *std::exchange(unprotectedReason_, {}));
    writeLog("Operator warned: " + box.caption, HeaderConstants::LOG_ERROR);
    // The box waits for the operator; the request has ended.
    guard.release();
    showMessageBox(nullptr, box.caption, box.text, box.flags);
}

void RequestPoller::warnOperator(OperationGuard& guard) {
    ending_.answerOutstanding = dm_.answerOutstanding;
    const std::optional<OperatorBox> box = requestEndBox(std::exchange(ending_, {}));
    if (!box) {
        return;
    }
    writeLog("Operator warned: " + box->caption, HeaderConstants::LOG_ERROR);
    // The box waits for the operator; no terminal operation is left to guard.
    guard.release();
    showMessageBox(nullptr, box->caption, box->text, box->flags);
}
