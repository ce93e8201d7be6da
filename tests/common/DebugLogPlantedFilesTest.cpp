// The debug log and the journal are appended to by every part of the program: a FIFO planted at
// either path must drop the record at once, never hold the caller in its open, and never receive
// the record. Each write runs in a child with a time bound, so a write that waits fails the test.
#include "common/DebugLog.h"
#include "shared/Define.h"
#include "support/BoundedChild.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(DebugLogPlantedFiles, AFifoAtTheLogOrTheJournalDropsTheRecordAtOnce) {
    TempDir dir;
    FakeClock clock(*DateTime::fromParts({2025, 3, 5, 14, 25, 30, 0}));
    LogContext context;
    context.programPath = dir / "lumira";
    context.exeDir = dir.path();
    context.debugEnabled = [] {
        return true;
    };
    context.journalEnabled = [] {
        return true;
    };
    context.terminalId = [] {
        return std::string("T-01");
    };
    context.journalTerminalId = [] {
        return std::string("12345678");
    };
    context.clock = &clock;
    setLogContext(context);

    std::filesystem::create_directory(dir / "Journal");
    const auto log = debugLogPath(dir / "lumira");
    const auto journal = journalPath(dir.path(), "12345678", 2025, 3);
    for (const auto& fifo : {log, journal}) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }
    // With the journal's reader there, an open that does not refuse would write into it.
    const int journalReader = ::open(journal.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(journalReader, 0);

    const auto outcome = inChildWithin(std::chrono::seconds(10), [] {
        writeLog("an error record", HeaderConstants::LOG_ERROR);
        writeJournal("a merchant slip of the payment");
        return std::string("returned");
    });
    clearLogContext();

    EXPECT_EQ(outcome, "returned");
    char byte = 0;
    EXPECT_LE(::read(journalReader, &byte, 1), 0) << "the slip went into the FIFO";
    ::close(journalReader);
    struct stat info {};
    ASSERT_EQ(::lstat(log.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the planted file is left alone";
}

} // namespace
