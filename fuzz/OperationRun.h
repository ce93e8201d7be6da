#pragma once
// A whole operation of a terminal driver (its doTransaction) against the scripted terminal, as
// both link targets run it when the first input byte asks for it (LinkExchangeRun.h), and what
// every such run must keep to, whichever protocol it speaks:
// - it returns, or ends with -2000 (the connect failed), -2002 (a write failed before the
//   terminal took the request), -2004 or -2031 (the operator said No to a question), or with an
//   unreadable number in a checked answer where the driver lets that pass; nothing else;
// - the hub owes the register's operator an answer (answerOutstanding) only for a request frame
//   the terminal may have taken (any reply to it but a NAK), never after a run that returned (its
//   answer was read), and still
//   after an answer that could not be read; once the terminal took the request, a write that
//   fails before the exchange ends no longer ends the run as -2002, and the operator's stop is an
//   answer he gave;
// - only ENQ, ACK, NAK, the request frame and the driver's own further frames (the ECR2
//   last-transaction query) are written; the request frame goes again only after the operator
//   chose to repeat a declined payment whose answer was acknowledged;
// - a refused line is asked for again at most about ten times a second, within cardTimeout;
// - the result file is written by a run that returns, and by no other;
// - the link is closed after the run, unless an unreadable answer ended it;
// - a terminal that falls silent is given up within a bounded number of reads.
#include "LinkExchangeRun.h"

#include "platform/ConvertError.h"
#include "terminals/TerminalCommon.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linkfuzz {

struct RunOutcome {
    bool returned = false;   // the operation returned (its answer is always true)
    int code = 0;            // the payException's code
    bool unreadable = false; // EConvertError: a number field of a checked answer held no number
};

template <typename Operation> RunOutcome runOperation(TDM& dm, Operation operation) {
    RunOutcome outcome;
    try {
        FUZZ_CHECK(operation(dm));
        outcome.returned = true;
    } catch (const payException& error) {
        outcome.code = error.getCode();
    } catch (const EConvertError&) {
        outcome.unreadable = true;
    }
    return outcome;
}

// What a driver does besides the checks every run keeps to.
struct DriverTraits {
    // The driver's other frame (the ECR2 last-transaction query), or empty: none.
    std::string queryFrame;
    // The reads after the ACK of an accepted answer (ECR2 reads the terminal's EOT).
    std::size_t readsAfterAnswer = 0;
    // An unreadable number in a checked answer reaches the caller (PRSK05).
    bool unreadableEnds = false;
    // Silent reads at the end of the script the run may make before it gives up.
    int silentReadsAllowed = 16;
};

// Where the frames went among the writes.
struct Frames {
    std::vector<std::size_t> requests; // the request frame, each time it went
    std::vector<std::size_t> queries;  // the driver's other frame
};

inline const QString& declineCaption() {
    static const QString caption = QString::fromUtf8("Platba zamietnutá");
    return caption;
}

// Whether the terminal may have taken the request frame whose reply is read from `from`: its
// first reply is anything but a NAK (a timed-out or broken read is no reply).
inline bool takenAt(const std::vector<int>& reads, std::size_t from) {
    return from < reads.size() && reads[from] >= 0 && reads[from] != NAK;
}

// Whether the terminal had taken the request of the exchange in which the script made a write
// fail: the write was neither a frame nor part of a handshake, and the last request frame before
// it drew a reply other than NAK.
inline bool takenBeforeFailedWrite(const ScriptedLink& link, const Frames& frames) {
    const auto& failed = link.failedWrite();
    if (!failed || failed->bytes.size() > 1 || failed->bytes == std::string(1, ENQ)) {
        return false;
    }
    const auto& writes = link.writes();
    std::size_t request = writes.size();
    for (const std::size_t i : frames.requests) {
        if (i < failed->writesBefore) {
            request = i;
        }
    }
    if (request == writes.size()) {
        return false;
    }
    for (std::size_t i = request + 1; i < failed->writesBefore; ++i) {
        if (writes[i].bytes == std::string(1, ENQ)) {
            return false; // a new exchange had begun: the operator repeated the request
        }
    }
    return takenAt(link.reads(), writes[request].readsBefore);
}

// Each handshake's run of ENQs: after a refusal the next ENQ waits 100 ms, and the handshake
// ends once cardTimeout has passed, so no run is longer than cardTimeout / 100 + 2.
inline void checkLineRequests(const ScriptedLink& link, int cardTimeout) {
    const std::size_t most = static_cast<std::size_t>(cardTimeout / 100 + 2);
    std::size_t run = 0;
    for (const ScriptedLink::Write& write : link.writes()) {
        run = write.bytes == std::string(1, ENQ) ? run + 1 : 0;
        FUZZ_CHECK(run <= most);
    }
}

// The result file holds a document after a run that gave the register its result; nothing was
// written otherwise.
inline void checkResultFile(const RecordingFiles& files, bool written) {
    if (!written) {
        FUZZ_CHECK(files.writes == 0);
        return;
    }
    FUZZ_CHECK(files.written.size() == 1);
    const std::string& document = files.written.begin()->second;
    FUZZ_CHECK(!document.empty() && document.front() == '{');
}

// The checks every run keeps to (see the file comment). `answer` is what the driver kept of the
// last answer it took (up to its first NUL). Gives where the frames went.
inline Frames checkOperation(const TDM& dm, const ScriptedTerminal& terminal,
                             const RunOutcome& outcome, const DriverTraits& traits,
                             const std::string& answer) {
    const ScriptedLink& link = terminal.link;
    const ScriptedOperator& operatorAnswers = terminal.operatorAnswers;
    const auto& writes = link.writes();
    const auto& reads = link.reads();
    const auto& boxes = operatorAnswers.shown();
    const bool outstanding = dm.answerOutstanding;

    // Only control bytes and frames; the first frame is the request.
    Frames frames;
    std::string request;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string& bytes = writes[i].bytes;
        if (bytes.size() == 1) {
            FUZZ_CHECK(bytes[0] == ENQ || bytes[0] == ACK || bytes[0] == NAK);
            continue;
        }
        if (request.empty() && bytes != traits.queryFrame) {
            request = bytes;
        }
        if (bytes == request) {
            FUZZ_CHECK(frames.queries.empty());
            frames.requests.push_back(i);
        } else {
            FUZZ_CHECK(!traits.queryFrame.empty() && bytes == traits.queryFrame);
            frames.queries.push_back(i);
        }
    }
    FUZZ_CHECK(frames.queries.empty() || !frames.requests.empty());

    // The request goes again only after an acknowledged answer that the operator chose to
    // repeat: the last box before it is the decline question answered Yes, shown after the
    // frame before.
    for (std::size_t n = 1; n < frames.requests.size(); ++n) {
        const std::size_t previous = frames.requests[n - 1];
        const std::size_t again = frames.requests[n];
        const auto box = std::find_if(boxes.rbegin(), boxes.rend(),
                                      [again](const auto& b) { return b.writesBefore <= again; });
        FUZZ_CHECK(box != boxes.rend() && box->caption == declineCaption() &&
                   box->answer == IDYES && box->writesBefore > previous);
        std::size_t before = again;
        while (before > 0 && writes[before - 1].bytes == std::string(1, ENQ)) {
            --before;
        }
        FUZZ_CHECK(before > previous + 1 && writes[before - 1].bytes == std::string(1, ACK));
    }

    // Whether the terminal may have taken the request: a request frame it replied to with anything
    // but a NAK. The hub's word that an answer is owed needs such a frame.
    bool taken = false;
    for (const std::size_t i : frames.requests) {
        taken = taken || takenAt(reads, writes[i].readsBefore);
    }
    FUZZ_CHECK(!outstanding || taken);
    FUZZ_CHECK(taken || frames.queries.empty());

    if (outcome.returned) {
        // An answer came, and was read, for a request the terminal took.
        FUZZ_CHECK(taken && !outstanding);
        if (frames.queries.empty()) {
            // The request's own answer, checked and acknowledged last.
            FUZZ_CHECK(!writes.empty() && writes.back().bytes == std::string(1, ACK));
            const std::size_t end = writes.back().readsBefore;
            FUZZ_CHECK(end + traits.readsAfterAnswer == reads.size());
            FUZZ_CHECK(checkedAnswerEndsAt(reads, end, answer, maxAnswerLength));
        }
    } else if (outcome.unreadable) {
        FUZZ_CHECK(traits.unreadableEnds && taken && outstanding);
        FUZZ_CHECK(!writes.empty() && writes.back().bytes == std::string(1, ACK));
    } else {
        switch (outcome.code) {
        case PAY_ERR_CONNECT_TIMEOUT:
            FUZZ_CHECK(link.connectsFailed() > 0 && !taken && frames.requests.empty());
            break;
        case PAY_ERR_TCP_WRITE:
            // Once the terminal took the request, a failed write is a lost answer.
            FUZZ_CHECK(link.writeFailed() && frames.queries.empty());
            FUZZ_CHECK(!takenBeforeFailedWrite(link, frames));
            break;
        case PAY_ERR_NO_TERMINAL:
            // A request the terminal took whose answer never came whole: the operator will be
            // told that the outcome is unknown. (An answer that was read and declined, and whose
            // repeat the operator asked for, owes nothing when the repeat does not get through.)
            if (!frames.requests.empty()) {
                const std::size_t last = frames.requests.back();
                const bool repeatAsked =
                    std::any_of(boxes.begin(), boxes.end(), [last](const auto& box) {
                        return box.caption == declineCaption() && box.answer == IDYES &&
                               box.writesBefore > last;
                    });
                FUZZ_CHECK(repeatAsked || !takenAt(reads, writes[last].readsBefore) || outstanding);
            }
            break;
        case PAY_ERR_OPERATOR_ABORT:
            FUZZ_CHECK(taken && !boxes.empty());
            FUZZ_CHECK((boxes.back().flags & MB_TYPEMASK) == MB_YESNO &&
                       boxes.back().answer == IDNO);
            break;
        default:
            FUZZ_CHECK(!"an error the operation does not raise");
        }
    }
    checkResultFile(terminal.files, outcome.returned);
    // Whatever the outcome, the next operation connects afresh; only an unreadable answer
    // leaves the link as the exchange left it.
    FUZZ_CHECK(outcome.unreadable || !link.connected());

    checkLineRequests(link, dm.config().cardTimeout);
    FUZZ_CHECK(link.silentReadsAtEnd() <= traits.silentReadsAllowed);
    return frames;
}

} // namespace linkfuzz
