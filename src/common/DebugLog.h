#pragma once
// The debug log beside the program and the monthly journal of card slips. Both are append-only
// files in Windows-1250, opened, written and closed for every record so that a record is on
// disk when the call returns and other programs can read the files at any time. Neither writer
// reports a failure: a record that cannot be written is dropped. The journal is created with
// mode 0644, the debug log owner-only (0600: its records may hold whatever the program read);
// a file found there keeps its mode. Neither is written through a link planted at its path, nor
// into a FIFO, device or folder there (such a record is dropped as one whose file cannot be
// opened, at once).
#include "platform/Clock.h"

#include <filesystem>
#include <functional>
#include <string>

// What the writers need of the running program. The hub installs it when it is built and
// removes it when it goes; without it nothing is written.
//
// The callbacks read the hub's members (switches, terminal IDs), which the main thread changes
// without a lock. So they are only ever called on the thread that installed the context (the main
// thread): the log keeps a copy of their answers under its lock, refreshed by every record that
// thread writes and by refreshLogContext(); a record written on any other thread takes the copy.
struct LogContext {
    // The log file is this path without a trailing ".exe", plus ".dbg".
    std::filesystem::path programPath;
    // The Journal folder lives here.
    std::filesystem::path exeDir;
    // [program] debug and [program] journal.
    std::function<bool()> debugEnabled;
    std::function<bool()> journalEnabled;
    // The TID field of a log record, and the terminal ID in the journal's file name.
    std::function<std::string()> terminalId;
    std::function<std::string()> journalTerminalId;
    // nullptr = systemClock().
    const Clock* clock = nullptr;
};

// Installs the context (replacing any earlier one) and takes the first copy of its answers; the
// calling thread becomes the one whose records read the callbacks. The callbacks are called with
// the log's lock held; a record that a callback itself writes is dropped.
void setLogContext(LogContext context);
// Removes the context; returns after a record being written on another thread is complete.
void clearLogContext();
// Takes a fresh copy of the context's answers. Only the installing thread does anything here;
// the hub calls it where the values change and from the event pump, so workers log current
// values.
void refreshLogContext();

// The debug-log file for a program file: a trailing ".exe" (exactly so, lower case) is removed
// and ".dbg" appended, so /opt/lumira/lumira logs to /opt/lumira/lumira.dbg and LUMIRA.EXE to
// LUMIRA.EXE.dbg.
std::filesystem::path debugLogPath(const std::filesystem::path& programPath);

// The journal file for a terminal ID and a month ("Journal/term_<ID>_<YYYYMM>.txt"). The ID can
// come from the terminal's own answer, so every character outside [A-Za-z0-9_-] becomes '_':
// no answer can steer the journal out of its folder.
std::filesystem::path journalPath(const std::filesystem::path& exeDir,
                                  const std::string& terminalId, int year, int month);

// Appends one record: "\r\n>>> ", the kind's prefix, "dd.mm.yyyy hh:mm:ss", " TID: ", the
// terminal ID, " PrgVer: ", the version, "\r\n", the message. An empty message writes nothing;
// LOG_ERROR records are always written, the other kinds only with the debug switch on.
void writeLog(const std::string& message, int kind);

// Appends one slip to this month's journal when the journal switch is on: "\r\n>>> [ ",
// "dd.mm.yyyy hh:mm:ss", " ] <<<\r\n\r\n", the text. The Journal folder is created when missing.
void writeJournal(std::string text);
