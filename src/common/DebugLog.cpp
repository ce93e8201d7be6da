#include "common/DebugLog.h"

#include "common/Conversions.h"
#include "platform/OwnFile.h"
#include "shared/Define.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace {

std::mutex contextMutex;
std::optional<LogContext> installed;
// The thread that installed the context: the only one that calls its callbacks.
std::thread::id owner;

// The context's answers as last read by the owner; what other threads' records use.
struct Values {
    bool debug = false;
    bool journal = false;
    std::string terminalId;
    std::string journalTerminalId;
};
Values copy;

// Set while this thread writes a record. A callback of the context that logs (the hub reading
// its configuration, say) would otherwise lock the log's mutex again, or recurse without end.
thread_local bool writingRecord = false;

class WritingRecord {
public:
    WritingRecord() { writingRecord = true; }
    ~WritingRecord() { writingRecord = false; }
    WritingRecord(const WritingRecord&) = delete;
    WritingRecord& operator=(const WritingRecord&) = delete;
};

const Clock& clockOf(const LogContext& context) {
    return context.clock != nullptr ? *context.clock : systemClock();
}

bool ask(const std::function<bool()>& question) {
    return question && question();
}

std::string ask(const std::function<std::string()>& question) {
    return question ? question() : std::string();
}

const std::string& prefixOf(int kind) {
    static const std::string none;
    if (kind < 0 || static_cast<std::size_t>(kind) >= HeaderConstants::logKindPrefixes.size()) {
        return none;
    }
    return HeaderConstants::logKindPrefixes[static_cast<std::size_t>(kind)];
}

// Opens for append (created with `mode` when missing, an existing file keeps its own; never
// through a link planted at the path, never waiting on a FIFO there), writes the record built
// after opening and closes. Every failure drops the record without a word.
template <typename BuildRecord>
void appendRecord(const std::filesystem::path& path, mode_t mode, BuildRecord buildRecord) {
    std::string error;
    const FileDescriptor file = openOwnFile(path, OpenFor::Appending, error, mode);
    if (!file.isOpen()) {
        return;
    }
    writeAllTo(file.get(), buildRecord());
}

bool isSafeIdCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

namespace {

// Reads the callbacks into the copy on the owner thread; elsewhere nothing. Log lock held.
void refreshLocked(const LogContext& context) {
    if (std::this_thread::get_id() != owner) {
        return;
    }
    copy.debug = ask(context.debugEnabled);
    copy.journal = ask(context.journalEnabled);
    copy.terminalId = ask(context.terminalId);
    copy.journalTerminalId = ask(context.journalTerminalId);
}

} // namespace

void setLogContext(LogContext context) {
    if (writingRecord) {
        return;
    }
    WritingRecord writing; // a callback that logs while it is read is dropped
    std::lock_guard lock(contextMutex);
    installed = std::move(context);
    owner = std::this_thread::get_id();
    refreshLocked(*installed);
}

void clearLogContext() {
    std::lock_guard lock(contextMutex);
    installed.reset();
    copy = Values{};
}

void refreshLogContext() {
    if (writingRecord) {
        return;
    }
    WritingRecord writing;
    std::lock_guard lock(contextMutex);
    if (installed) {
        refreshLocked(*installed);
    }
}

std::filesystem::path debugLogPath(const std::filesystem::path& programPath) {
    std::string name = programPath.native();
    static const std::string exe = ".exe";
    if (name.size() >= exe.size() && name.compare(name.size() - exe.size(), exe.size(), exe) == 0) {
        name.resize(name.size() - exe.size());
    }
    return std::filesystem::path(name + ".dbg");
}

std::filesystem::path journalPath(const std::filesystem::path& exeDir,
                                  const std::string& terminalId, int year, int month) {
    std::string id = terminalId;
    for (char& c : id) {
        if (!isSafeIdCharacter(c)) {
            c = '_';
        }
    }
    char yearMonth[32];
    std::snprintf(yearMonth, sizeof yearMonth, "%04d%02d", year, month);
    return exeDir / "Journal" / ("term_" + id + "_" + yearMonth + ".txt");
}

namespace {

// Runs `write` with the installed context, under the log's lock; nothing without a context, and
// nothing for a record asked for while this thread is already writing one.
template <typename Write> void withContext(Write write) {
    if (writingRecord) {
        return;
    }
    WritingRecord writing;
    std::lock_guard lock(contextMutex);
    if (installed) {
        write(*installed);
    }
}

void writeLogRecord(const LogContext& context, const std::string& message, int kind) {
    const std::filesystem::path path = debugLogPath(context.programPath);
    refreshLocked(context);
    if (kind != HeaderConstants::LOG_ERROR && !copy.debug) {
        return;
    }
    // Owner-only: a record can hold whatever the program read (a request file may be a link
    // to installation.ini), so the log is as private as the program's secrets.
    appendRecord(path, 0600, [&] {
        // The time is taken once the file is open, as close as possible to the write.
        return "\r\n>>> " + prefixOf(kind) + dateTimeToText(DT_NOW, clockOf(context).now()) +
               " TID: " + copy.terminalId + " PrgVer: " + HeaderConstants::programVersion + "\r\n" +
               message;
    });
}

void writeJournalRecord(const LogContext& context, const std::string& text) {
    refreshLocked(context);
    if (!copy.journal) {
        return;
    }
    const std::filesystem::path folder = context.exeDir / "Journal";
    std::error_code ignored;
    if (!std::filesystem::is_directory(folder, ignored)) {
        // Only the last level: the program's own folder exists. A failure shows as a failed
        // open below, which drops the record.
        std::filesystem::create_directory(folder, ignored);
    }
    const DateTime now = clockOf(context).now();
    const DateTimeParts today = now.parts();
    const std::filesystem::path path =
        journalPath(context.exeDir, copy.journalTerminalId, today.year, today.month);
    appendRecord(path, 0644, [&] {
        return "\r\n>>> [ " + dateTimeToText(DT_NOW, now) + " ] <<<\r\n\r\n" + text;
    });
}

} // namespace

void writeLog(const std::string& message, int kind) {
    if (message.empty()) {
        return;
    }
    withContext([&](const LogContext& context) { writeLogRecord(context, message, kind); });
}

void writeJournal(std::string text) {
    withContext([&](const LogContext& context) { writeJournalRecord(context, text); });
}
