#pragma once
// What the poller remembers of the requests at its request path, so that no request is ever
// charged twice and a cut-off one never goes without its answer. To the poller, a file at the
// request path is one of:
// - Owed: a request that a killed run had sent to the terminal and that the start after it could
//   not look at. The register still waits for its answer: once the file can be read it is
//   answered as a cut-off request (never run), and only then deleted. Kept beside the program with
//   the owed mark, across starts, until it is answered or gone.
// - Done: the request last taken over (run, or answered as a cut-off one). An unchanged copy is
//   deleted, never run again; once its deletion was given up it is not tried on every tick. One
//   that stays at its path is kept beside the program, owing nothing, so that no later start runs
//   it either, until it is gone or another request is taken over.
// - New: anything else, a request to take. Taking it ends what was remembered before.
// A remembered request is Gone when another file is at its path, or when nothing is there and
// its folder is there and is the very folder the request was taken from. A missing folder, a
// link to one, or another folder at that path (an empty mount point, a share not mounted yet)
// says nothing of the request: it is out of reach, as it is while its path cannot be looked at.
//
// Main thread only: the poller's.
#include "exchange/RequestIdentity.h"
#include "exchange/RunningRequestFile.h"

#include <filesystem>
#include <optional>

enum class RequestStanding { New, Done, Owed };
enum class RequestReach { Present, Gone, OutOfReach };

// Where the request of `record` stands at `path`, the request path in force. A record of another
// path is gone (the setting changed since).
RequestReach requestReach(Files& files, const RunningRequest& record,
                          const std::filesystem::path& path);

class RequestMemory {
public:
    // The memory kept beside the program lives in `exeDir` (RunningRequestFile::doneFileName).
    RequestMemory(const std::filesystem::path& exeDir, Files& files);

    // At the first tick of a start: what an earlier start kept for the request path `path`. A
    // request kept under another path is dropped, unless its answer is owed: that one stays owed
    // and is then found gone (requestReach).
    void recall(const std::filesystem::path& path);

    // What a file of `identity` at the request path is.
    RequestStanding standing(const RequestIdentity& identity) const;
    // The request last taken over or handled: a deletion matches only it.
    const RequestIdentity& done() const { return done_; }
    // The owed request, while its answer is owed.
    const RunningRequest* owed() const { return owed_ ? &*owed_ : nullptr; }

    // A new request is taken over: done from now on, and nothing of an earlier one is kept.
    void taken(const RequestIdentity& identity);
    // A request a killed run had sent to the terminal, found at the start: done, never run again.
    // An owed one of the same identity is handled by this record instead.
    void cutOff(const RequestIdentity& identity);
    // The cut-off request of `record` cannot be looked at: owed until it is back, kept beside the
    // program. False when it could not be kept (then it is owed for this run alone).
    bool owe(const RunningRequest& record);
    // The owed request is back or gone and is handled now: the record, owing nothing. What is kept
    // beside the program stays until keepDone or forget, so a kill before the register has the
    // answer still finds it owed.
    RunningRequest settleOwed();
    // A done request stays at its path: kept beside the program, owing nothing, until it is gone
    // or changed. False when it could not be kept.
    bool keepDone(RunningRequest record);
    // The deletion of the done request at `path` was given up: it is kept, and not tried again.
    void deletionGivenUp(const std::filesystem::path& path);
    bool deletionGivenUp() const { return givenUp_ && *givenUp_ == done_; }
    // Nothing is kept beside the program any more.
    void forget();
    // The done request kept beside the program is forgotten once it is gone from `path`.
    void forgetIfGone(const std::filesystem::path& path);

private:
    RunningRequestFile file() const;
    bool keep(const RunningRequest& record);

    std::filesystem::path exeDir_;
    Files& files_;
    RequestIdentity done_;
    // The request whose deletion was given up: only while it is the done one.
    std::optional<RequestIdentity> givenUp_;
    std::optional<RunningRequest> owed_;
    // What the file beside the program holds, when it is ours.
    std::optional<RunningRequest> kept_;
};
