#pragma once
// The request that is running on the terminal, kept on disk beside the program. The poller's
// memory of the last request taken over dies with the program: killed while a payment runs (a
// crash, SIGKILL, a power cut), it would leave the request file and the lock file behind, and the
// next start would charge the customer a second time. So before the first byte of a request goes
// to the terminal its identity, the lock and what it asks for are stored here, durably and
// owner-only, and the file is removed once the request's processing has ended, however it ended.
// A file found at start names a request that was cut off.
#include "exchange/RequestIdentity.h"
#include "hub/KnownTransactions.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct RunningRequest {
    std::filesystem::path requestPath; // absolute
    RequestIdentity identity;
    std::filesystem::path lockPath; // absolute
    std::string lockTime;           // the lock line's time, "%Y.%m.%d %T"
    int transType = -1;             // TransactionType of the operation sent to the terminal
    double amount = 0;
    // When the operation went to the terminal (local time); unknown in a record that does not
    // keep it.
    std::optional<DateTime> sent{};
    // The request's document is handed to the print manager after an approval.
    bool document = false;
    // The terminal's answer was read and the result file written: the register has it.
    bool answered = false;
    // The hand-over of that document has begun: the print manager may have printed it.
    bool handOverBegun = false;
    // The operator refused the signature of the approved purchase and its refund went to the
    // terminal: whether the money went back is known only from the refund's answer.
    bool refundBegun = false;
    // The terminal's transactions the driver had read when the operation went to the terminal
    // (ECR2): the check after a restart compares with these, not with what the driver learnt
    // since (its own answer, read just before a kill). Nothing for a terminal that keeps none, or
    // in a record that does not keep them.
    std::optional<KnownTransactions> known{};
    // In the record of a request that was run (doneFileName) only: the request was cut off by a
    // kill and out of reach at the start after it, so the register still waits for its answer,
    // which is given once the request is back. A record without the mark owes nothing.
    bool answerOwed = false;
    // The folder the request was taken from: a request no longer at its path is gone only while
    // this very folder is there (RequestMemory.h). Unknown in an older record.
    std::optional<FolderIdentity> folder{};
    // In the record of an owed request only: the operator was reminded of it at a start, and a
    // request has run since, so the register had its answers meanwhile. Kept silently: answered
    // if it appears, no longer shown at each start.
    bool silent = false;

    bool operator==(const RunningRequest&) const = default;
};

// What is found at a record's path.
struct RecordFound {
    // The record, when it was read whole.
    std::optional<RunningRequest> record;
    // Something is there that is no whole record: records are written whole (a draft, synced,
    // renamed into place), so something outside went wrong, and a payment may have been cut off.
    bool damaged = false;
};

// The record under `section` of `file`: nothing and not damaged when the section holds none of a
// record's keys; damaged when it holds some and they are not all as written.
RecordFound runningRequestIn(const IniFile& file, std::string_view section);
// The record's lines under `[section]`, CR LF ended. A line end inside a value would add keys:
// CR, LF and NUL are dropped.
std::string runningRequestText(std::string_view section, const RunningRequest& request);

class RunningRequestFile {
public:
    static constexpr const char* fileName = "running_request.ini";
    // A request that was run and could not be deleted (the request path is a link the shop set
    // up, or the folder refuses our removal) stays at its path after the running record went:
    // without a memory that outlives the program, the next start would take it for a new one and
    // charge it again. Its path and identity are kept in a record of this name beside the
    // running one, until the request changes or is gone (RequestPoller).
    static constexpr const char* doneFileName = "done_request.ini";
    // The most of the file that is read; a longer one is no record.
    static constexpr std::size_t maxSize = 64 * 1024;

    // The record `name` in the program's folder `exeDir`, written through `files` (the system's
    // unless a test injects its own).
    explicit RunningRequestFile(const std::filesystem::path& exeDir, Files& files = systemFiles(),
                                const char* name = fileName);

    const std::filesystem::path& path() const { return path_; }

    // Replaces the file by `request`, owner-only, in one step, and makes it durable (see
    // replaceOwnFile): a kill leaves the earlier record or this one, and nothing is written
    // through a link. Throws IniFileError when the file cannot be written.
    void store(const RunningRequest& request) const;
    // store() for a caller that goes on without the record (a payment still runs, a restart still
    // ends): a failure is logged, and its reason returned for the operator. Nothing when stored.
    std::optional<std::string> tryStore(const RunningRequest& request) const;
    // The stored request. Nothing is found when nothing is at the path, or only what we never
    // write there: a link, FIFO, device or folder (never followed or waited on). A file there
    // that is no whole record is damaged: cut short or edited, unreadable, or longer than
    // `maxSize`.
    RecordFound read() const;
    // The stored request, when one was read whole.
    std::optional<RunningRequest> load() const { return read().record; }
    // Moves what is at the path aside, under a name that says it is damaged, for support; never
    // deletes it. The new name, or nothing when it could not be moved (logged).
    std::optional<std::filesystem::path> keepAside() const;
    // Removes the file; a missing file counts as removed. Never throws; a failure is logged.
    void remove() const noexcept;

    // Removes the file when it goes out of scope, however the scope is left.
    class RemovalAtEnd {
    public:
        explicit RemovalAtEnd(const RunningRequestFile& file) : file_(file) {}
        ~RemovalAtEnd() { file_.remove(); }
        RemovalAtEnd(const RemovalAtEnd&) = delete;
        RemovalAtEnd& operator=(const RemovalAtEnd&) = delete;

    private:
        const RunningRequestFile& file_;
    };

private:
    std::filesystem::path path_;
    Files& files_;
};
