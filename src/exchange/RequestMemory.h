#pragma once
// What the poller remembers of the requests it handled, so that no payment is ever charged twice
// and a cut-off one never goes without its answer. This file holds every decision of it: what
// is owed, when that ends, and what is kept.
//
// To the poller, a request file is one of:
// - Owed: a request that a killed run had sent to the terminal and whose answer the register has
//   not got yet. It is known by its content (the digest of its bytes): a file with those bytes,
//   wherever and however it appears (the same file, a copy written again, the file with a new
//   change time, another request folder), is that request, gets its answer (never run), and only
//   then is deleted. The owed state ends in two ways only: the answer was written (the register
//   has it), or the request's own folder, the very folder it was taken from, is seen without it.
//   What cannot be told never counts as gone: a path that cannot be looked at, another folder in
//   place of that folder (a share not mounted yet), a record of another request path. Until the
//   owed request is answered or a request has run, the operator is reminded at each start; after
//   that it is kept silently, still answered if it appears. Kept beside the program, across
//   starts; up to maxRemembered at once, so a second cut-off never drops the first.
// - Owed too, once: the first request seen after a damaged record, when nothing can tell which
//   request a payment may have been cut off from. It is answered -2004 and not run.
// - Done: a request taken over (run, or answered as a cut-off one), by its identity: an
//   unchanged copy is deleted, never run again; once its deletion was given up it is not tried on
//   every tick. One that stays at its path is kept beside the program, owing nothing, so that no
//   later start runs it either, until its very folder is seen without it. A new file of the same
//   bytes is a new request: the register had its answer.
// - New: anything else, a request to take.
//
// Main thread only: the poller's.
#include "exchange/RequestIdentity.h"
#include "exchange/RunningRequestFile.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

enum class RequestStanding { New, Done, Owed };

// Where a remembered request stands, seen at the request path in force.
enum class RequestReach {
    Present,    // a file with its bytes is there
    Replaced,   // another file is there, in its very folder: gone once that file is complete
    Gone,       // its very folder is there without it
    OutOfReach, // nothing can be told now
};

// Where the request of `record` stands at `path`, the request path in force (see above).
RequestReach requestReach(Files& files, const RunningRequest& record,
                          const std::filesystem::path& path);

// A record beside the program that was there and could not be read whole, and the name it was
// kept under for support (nothing when it could not be moved aside).
struct DamagedRecord {
    std::filesystem::path path;
    std::optional<std::filesystem::path> keptAs;
};

class RequestMemory {
public:
    // The most requests kept at once, owed and done together. A full memory drops the oldest
    // done one first, then the oldest owed one that is kept silently; never one the operator is
    // still reminded of.
    static constexpr std::size_t maxRemembered = 16;

    // The memory kept beside the program lives in `exeDir` (RunningRequestFile::doneFileName).
    RequestMemory(const std::filesystem::path& exeDir, Files& files);

    // Whether a request that a killed run had sent to the terminal waits for its answer in
    // `exeDir`: a running record (whole or damaged), a damaged memory, or an owed request the
    // operator is still reminded of. Until the poller has handled it, the register's answer
    // files are that request's alone.
    static bool cutOffRequestWaits(const std::filesystem::path& exeDir, Files& files);

    // At the first tick of a start: what earlier starts kept. A memory that is there and cannot
    // be read whole is moved aside and returned, and the first request seen is owed.
    std::optional<DamagedRecord> recall();

    // What a complete file of `identity` at the request path is.
    RequestStanding standing(const RequestIdentity& identity) const;
    // The request last taken over or handled: a deletion matches only it.
    const RequestIdentity& done() const { return done_; }

    // The owed request that is due at `path` now (Present or Gone there, see requestReach), and
    // how; the first in the order they were owed.
    struct Due {
        RunningRequest record;
        RequestReach reach;
    };
    std::optional<Due> due(const std::filesystem::path& path) const;
    // The owed request of the content of `identity` (Owed standing), when one is.
    std::optional<RunningRequest> owedWith(const RequestIdentity& identity) const;
    // The first owed request whose very folder is `path`'s and which another request there
    // replaced: gone, once that request is complete.
    std::optional<RunningRequest> replacedBy(const std::filesystem::path& path) const;
    // An owed request the operator is reminded of at each start.
    bool remindsAtStart() const;
    // The first request seen is owed -2004 (a damaged record).
    bool owesUnknown() const { return unknownOwed_; }

    // A new request is taken over from `path`: done from now on. A done one it replaced in the
    // very folder is forgotten; owed ones are kept, silently from now on.
    void taken(const RequestIdentity& identity, const std::filesystem::path& path);
    // A request a killed run had sent to the terminal, found at the start: done, never run again.
    // An owed one of the same content is handled by this record instead.
    void cutOff(const RequestIdentity& identity);
    // The register has not got the answer of the cut-off request of `record`: owed until it has,
    // kept beside the program. False when it could not be kept (then it is owed for this run).
    bool owe(const RunningRequest& record);
    // Something may have been cut off that no record names: the first request seen is owed.
    // False when that could not be kept beyond this run.
    bool oweUnknown();
    // The owed request of `record` is settled: its answer was written, or its very folder was
    // seen without it. `present` is the identity of the file answered at the request path, when
    // one was: done from now on.
    void settle(const RunningRequest& record, const std::optional<RequestIdentity>& present);
    // A done request stays at its path (`record` says where, and what it is): kept beside the
    // program, owing nothing, until its very folder is seen without it.
    void keepDone(RunningRequest record);
    // The cut-off request of `record`, answered as the file `answered` at `path` and deleted:
    // kept as done while that file is still there (its deletion refused) or may be.
    void keepIfStays(const RunningRequest& record, const RequestIdentity& answered,
                     const std::filesystem::path& path);
    // The first request seen after a damaged record was answered.
    void settleUnknown(const RequestIdentity& present);
    // The deletion of the done request at `path` was given up: it is kept, and not tried again.
    void giveUpDeletion(const std::filesystem::path& path);
    bool deletionGivenUp() const { return givenUp_ && *givenUp_ == done_; }
    // Done requests kept beside the program whose very folder is seen without them at `path`
    // are forgotten.
    void forgetGone(const std::filesystem::path& path);

private:
    RunningRequestFile file() const;
    // Writes what is remembered beside the program (nothing: the file goes). False, logged,
    // when it could not be written.
    bool save();
    void bound();
    bool owesAny() const;

    std::filesystem::path exeDir_;
    Files& files_;
    RequestIdentity done_;
    // The request whose deletion was given up: only while it is the done one.
    std::optional<RequestIdentity> givenUp_;
    // Oldest first. Owed ones carry the mark answerOwed.
    std::vector<RunningRequest> remembered_;
    bool unknownOwed_ = false;
    // A damaged memory that could not be moved aside: nothing is written over it (or removed),
    // and the next start finds it damaged again.
    bool damagedInPlace_ = false;
};
