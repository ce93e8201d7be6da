#pragma once
// The request poller: the main loop of the card-payment side. The cash register asks for a
// payment (or another terminal operation) by writing a request file; every tick of the poll
// timer looks at it, and a new, complete request is taken over: the exchange is marked busy with
// the lock file Corvane.lck beside the answer file, the request runs (exchange/
// RequestExecution.h), the answers are left for the cash register, the document goes to the
// print manager, the outcome is shown on the tray icon and the exchanged files are cleaned up.
//
// A request is never taken half-written and a file is never deleted unless it is still the one
// that was taken over: a file's identity is its creation time with the SHA-256 digest of its
// bytes, and the identity of the last request taken over is remembered for the whole run, so an
// unchanged copy of it is deleted instead of run again. One that cannot be deleted is remembered
// beside the program as well, so that no later start runs it again either (RequestMemory.h).
//
// Main thread only. The main window's timer slot forwards to timerFileTimer().
#include "common/Digest.h" // sha256Hex: the digest of a RequestIdentity
#include "exchange/RequestEndWarning.h"
#include "exchange/RequestIdentity.h"
#include "exchange/RequestMemory.h"
#include "hub/TransactionResult.h"
#include "platform/Files.h"
#include "platform/WriteWatch.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

class Clock;
class HandOverService;
struct InterruptedOutcome;
struct InterruptedRequestPaths;
class OperationGuard;
struct PayConfig;
class PollTimer;
class RunningRequestFile;
struct RunningRequest;
class TDM;

// Whether a request file is complete, from what the kernel saw of its writers (`watch`) and
// from the lease probe (`lease`). A holder that still has the file open always wins; where
// neither can answer, the file must stay unchanged for a while (IfSettled).
enum class Completeness { Complete, NotYet, IfSettled };
Completeness requestCompleteness(WriteState watch, WriterState lease);

class RequestPoller {
public:
    // A request file beyond this size is not taken (logged once per file), by the size its
    // status reports or by the bytes read, whichever shows it first.
    static constexpr std::int64_t maxRequestSize = requestSizeBound;
    // Deletion attempts, 250 ms apart, before a file that stays is given up.
    static constexpr int maxDeleteAttempts = 20;
    // Where neither the kernel's watch nor the lease probe can tell that a request's writer has
    // finished, it is taken once its size, modification time and identity stayed the same on
    // consecutive ticks spanning at least this long.
    static constexpr std::int64_t settleMs = 2000;
    // How long an owed answer that could not be written waits before it is tried again (the
    // terminal is asked again for it, where it can tell).
    static constexpr std::int64_t owedRetryMs = 30000;

    // `watch` tells of the request folder's writers; none: the kernel's (inotify).
    RequestPoller(TDM& dm, Clock& clock, Files& files, HandOverService& handOver, PollTimer& timer,
                  WriteWatch* watch = nullptr);
    ~RequestPoller();
    RequestPoller(const RequestPoller&) = delete;
    RequestPoller& operator=(const RequestPoller&) = delete;

    // One tick: switches the timer off, takes the busy guard (a tick that finds it held only
    // re-arms), takes a new request over and runs it, and switches the timer on again on every
    // way out. No exception leaves it: whatever escapes is logged and reported in a box (while
    // one such box is open, further ones are only logged).
    void timerFileTimer();

    // The change check: true when the file at `path` is complete (requestCompleteness; where
    // neither the watch nor the lease probe can tell, its size, modification time and identity
    // stayed the same on the ticks of the last settleMs) and is not the request last taken over;
    // sets the current identity. An unchanged repeat of the last request is deleted and gives
    // false. A file that cannot be read for its digest raises std::runtime_error.
    bool checkRequestFile(const std::string& path);
    // Opens the request and holds it (flock) until the tick ends, pauses 100 ms and reads it
    // whole. True when at least 2 bytes were read, all of the file, and they are the bytes the
    // change check saw; otherwise the handle is closed and false.
    bool readRequestFile(const std::string& path);
    // Deletes `path`: with matchDone only while it is still the request last taken over,
    // without force not when it holds at most 1 byte. Each attempt looks at once whether the
    // file went and pauses 250 ms only while it is still there. True when nothing (more) is to
    // be done, false when the file stays after maxDeleteAttempts or an error stopped it; a
    // request that stays so is not tried again by later ticks (until a new request replaces
    // it). A file whose digest cannot be read raises std::runtime_error, except a request file
    // (matchDone) that has vanished, which counts as deleted.
    bool deleteProcessedFile(const std::string& path, bool matchDone, bool force);

    const std::string& requestData() const { return requestData_; }
    const RequestIdentity& currentIdentity() const { return current_; }
    const RequestIdentity& doneIdentity() const { return memory_.done(); }

private:
    struct Observation {
        bool valid = false;
        FileInfo info;
        std::int64_t sinceMs = 0; // clock tick when it was first seen so
    };

    void runTick(OperationGuard& guard);
    // The running request is stored in `file` just before the terminal is asked.
    void processRequest(bool& ok, const RunningRequestFile& file, RunningRequest running);
    // The first tick of a start: what earlier runs left (InterruptedRequest.cpp). True when it
    // handled something: the tick ends there.
    bool startOfRun(OperationGuard& guard);
    // Once, at the first tick: a request that a killed run had sent to the terminal is never
    // run again. It is answered when it is still there (or once it appears, when it cannot be
    // looked at now), its paid document is handed over once, and the operator is shown what
    // became of it. True when a record was found: the tick ends there.
    bool answerInterruptedRequest(OperationGuard& guard);
    // An owed request due at the request path (there, or its very folder without it) is
    // answered or shown gone. True when one was: the tick ends there.
    bool answerDueRequest(OperationGuard& guard);
    // The owed request of `owed`, found at `reach` (Present or Gone), answered or shown gone.
    void answerOwed(RunningRequest owed, RequestReach reach, OperationGuard& guard);
    // An owed answer that could not be written waits owedRetryMs before it is tried again.
    bool owedAnswersPaused() const;
    // A complete file at the request path that is owed (`owedSeen_`): answered as the cut-off
    // request of its content, or -2004 as the first request after a damaged record.
    void answerOwedFile(const RequestIdentity& identity, OperationGuard& guard);
    // A complete new request at the request path replaced owed ones in their very folder: the
    // first is shown gone before the new one runs. True when one was.
    bool answerReplaced(const std::string& path, OperationGuard& guard);
    // The request cut off at `running`, found at `reach`: what became of it (the killed run's
    // marks, else the terminal's report), the register's answer, the clean-up and the box. Owed
    // still when its answer cannot be written.
    void answerCutOffRequest(const RunningRequest& running, const InterruptedRequestPaths& paths,
                             const RunningRequestFile& file, RequestReach reach,
                             OperationGuard& guard);
    // The box that an owed request is still out of reach, once at each start.
    void showOwedOutOfReach(OperationGuard& guard);
    // The box that a record beside the program was damaged, where it was kept, and that the
    // first request seen is answered -2004.
    void showDamagedRecord(const DamagedRecord& damaged, OperationGuard& guard);
    // The register is owed the answer of a request that cannot be looked at now (`remind`: the
    // operator is told so now) or whose answer cannot be written: remembered beside the
    // program until then.
    void deferInterruptedRequest(const RunningRequest& running,
                                 const InterruptedRequestPaths& paths,
                                 const RunningRequestFile& file, bool remind,
                                 OperationGuard& guard);
    // The cut-off request's answer could not be written: owed still, shown once in this run,
    // and not tried again for owedRetryMs.
    void deferUnwritten(const RunningRequest& running, const RunningRequestFile& file,
                        InterruptedOutcome& outcome, OperationGuard& guard);
    // The register's answer files can be written now.
    bool answerWritable(const InterruptedRequestPaths& paths);
    void learnInterruptedOutcome(const RunningRequest& running,
                                 const InterruptedRequestPaths& paths, InterruptedOutcome& outcome);
    // False when the register's answer was not written (a present request only).
    bool answerRecoveredPayment(const RunningRequest& running, const InterruptedRequestPaths& paths,
                                const RunningRequestFile& file, InterruptedOutcome& outcome);
    void removeStaleAnswer(const InterruptedRequestPaths& paths, bool present);
    // False when the register's answer was not written (a present request only).
    bool answerUnknownOutcome(const InterruptedRequestPaths& paths, bool present);
    void removeInterruptedFiles(const InterruptedRequestPaths& paths, bool present);
    // The operator's box at the request's end, where money moved or may have moved
    // (exchange/RequestEndWarning.h), shown after the guard is released.
    void warnOperator(OperationGuard& guard);
    // The box that the running record could not be written (exchange/UnprotectedRunWarning.h),
    // once per start, after the request that found it.
    void warnUnprotected(const RunningRequestFile& file, OperationGuard& guard);
    void reportEscaped(const std::string& message);
    // Logs a request file that is not taken for its size, once while it stays as `info` says.
    void refuseTooLarge(const std::string& path, const FileInfo& info, const std::string& why);
    // A request file whose reads fail: reported (std::runtime_error, logged and shown by the
    // tick) once while it stays as `info` says and cannot be read.
    void refuseUnreadable(const std::string& path, const FileInfo& info);
    bool settled(const FileInfo& info);
    void logSettleFallback(const std::string& path);

    TDM& dm_;
    Clock& clock_;
    Files& files_;
    HandOverService& handOver_;
    PollTimer& timer_;
    std::unique_ptr<WriteWatch> ownWatch_;
    WriteWatch& watch_;

    std::string requestPath_;
    std::string requestData_;
    HeldFile requestHandle_;
    RequestIdentity current_;
    // The identity of an owed file the change check found complete in this tick.
    std::optional<RequestIdentity> owedSeen_;
    // Which request is done, owed or new (RequestMemory.h).
    RequestMemory memory_;
    Observation lastSeen_;
    Observation tooLarge_;
    Observation unreadable_;
    bool reportOpen_ = false;
    // How the current request is ending: its operation, the money it moved (from the terminal's
    // approval until the request is complete, or the money given back) and its failure.
    RequestEnding ending_;
    bool interruptedChecked_ = false;
    // An owed answer that could not be written is not tried again before this tick count.
    std::int64_t owedPausedUntilMs_ = 0;
    // The owed requests (by digest) whose unwritten answer was shown in this run.
    std::set<std::string> unwrittenShown_;
    // Why this request's record could not be written, until the operator is told.
    std::optional<std::string> unprotectedReason_;
    bool unprotectedWarned_ = false;
    std::set<std::string> settleLogged_; // folders whose fallback was logged
};

// The lock file beside the answer file [program] infopath (`exeDir` + a relative infopath, see
// pathInProgramFolder; in `exeDir` when no answer file is set).
std::filesystem::path lockFilePath(const std::string& exeDir, const std::string& infoPath);
// The answer file [program] infopath where it is used (see pathInProgramFolder).
std::filesystem::path answerFilePath(const PayConfig& config);
// The current result was approved (acceptSts 1).
bool isLastTransactionApproved(const TDM& dm);
// The current result's response message.
std::string dmResultText(const TDM& dm);
