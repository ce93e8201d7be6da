/*
 * Checks the exact bytes that writeLog and writeJournal append, the switches that gate them and
 * the choice of file names. The fixture installs a shared LogContext before each test and removes
 * it afterwards. The context's callbacks read the fixture's fields at the time of a write, so a
 * test changes debug, journal, terminalId or journalId and the next call obeys. A fake clock
 * supplies the stamps, which lets whole files be compared, and output goes to a temporary folder.
 */
#include "common/DebugLog.h"

#include "shared/Define.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace HeaderConstants;

namespace {

DateTime at(int y, int mo, int d, int h, int mi, int s) {
    return DateTime::fromParts({y, mo, d, h, mi, s, 0}).value();
}

// The rest of a record's header after the time stamp, for the default terminal id. Tests that
// change the id spell the header out instead.
const std::string header = " TID: T-01 PrgVer: 2.3.2.0\r\n";

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.set(at(2025, 3, 5, 14, 25, 30));
        setLogContext(context());
    }
    // The installed context holds callbacks that capture this fixture and a pointer to its clock,
    // so it has to be cleared before those members are destroyed.
    void TearDown() override { clearLogContext(); }

    // Builds a new context on each call, so a test can alter one field of the result and install
    // it with setLogContext.
    LogContext context() {
        LogContext c;
        c.programPath = dir / "lumira";
        c.exeDir = dir.path();
        c.debugEnabled = [this] {
            return debug;
        };
        c.journalEnabled = [this] {
            return journal;
        };
        c.terminalId = [this] {
            return terminalId;
        };
        c.journalTerminalId = [this] {
            return journalId;
        };
        // Only the address is handed over, so moving the fixture's clock changes later stamps
        // without installing the context again.
        c.clock = &clock;
        return c;
    }
    // Reads raw bytes, so line ends, and the lack of one after the last message, are part of each
    // comparison.
    std::string log() const { return readFileBytes(dir / "lumira.dbg"); }

    TempDir dir;
    FakeClock clock;
    bool debug = true;
    bool journal = true;
    std::string terminalId = "T-01";
    std::string journalId = "12345678";
};

// A record opens with its own line break and adds nothing after the message: "first" brings its
// CRLF along, while the file ends right after "second". Advancing the clock by 1000 moves the
// stamp by one second.
TEST_F(DebugLogTest, RecordBytesWithTheDebugSwitchOn) {
    writeLog("first\r\n", LOG_INFO);
    clock.advance(1000);
    writeLog("second", LOG_TCP_IP);
    EXPECT_EQ(log(), "\r\n>>> [INFO] 05.03.2025 14:25:30" + header + "first\r\n" +
                         "\r\n>>> [TCP-IP] 05.03.2025 14:25:31" + header + "second");
}

TEST_F(DebugLogTest, WithoutDebugOnlyErrorRecordsAreWritten) {
    debug = false;
    // Each message carries its kind number, so the single surviving "kind 3" shows which kind
    // passed with the switch off.
    for (int kind = LOG_RECV; kind <= LOG_TCP_IP; ++kind) {
        writeLog("kind " + std::to_string(kind), kind);
    }
    EXPECT_EQ(log(), "\r\n>>> [ERROR] 05.03.2025 14:25:30" + header + "kind 3");
}

TEST_F(DebugLogTest, AnEmptyMessageWritesNothingEvenAsAnError) {
    writeLog("", LOG_ERROR);
    writeLog("", LOG_INFO);
    EXPECT_FALSE(fs::exists(dir / "lumira.dbg"));
}

// The TID field stays in place with nothing in it, which leaves two spaces before PrgVer.
TEST_F(DebugLogTest, WithoutATerminalTheIdIsEmpty) {
    terminalId.clear();
    writeLog("x", LOG_ERROR);
    EXPECT_EQ(log(), "\r\n>>> [ERROR] 05.03.2025 14:25:30 TID:  PrgVer: 2.3.2.0\r\nx");
}

// One value lies above the known kinds and one below. The record is still written, without the
// bracketed name and the space after it.
TEST_F(DebugLogTest, AKindOutsideTheTableHasNoPrefix) {
    writeLog("x", 42);
    writeLog("y", -1);
    EXPECT_EQ(log(), "\r\n>>> 05.03.2025 14:25:30" + header + "x" + "\r\n>>> 05.03.2025 14:25:30" +
                         header + "y");
}

TEST_F(DebugLogTest, NothingIsWrittenWithoutAContext) {
    clearLogContext();
    writeLog("x", LOG_ERROR);
    writeJournal("a slip of some length");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(DebugLogTest, AFolderWithExeInItsNameKeepsTheLogBesideTheProgram) {
    fs::create_directory(dir / "tools.exe");
    LogContext c = context();
    c.programPath = dir / "tools.exe" / "lumira";
    setLogContext(c);
    writeLog("x", LOG_ERROR);
    EXPECT_TRUE(fs::exists(dir / "tools.exe" / "lumira.dbg"));
}

// The suffix is cut once and only at the very end: "lumira.exe.exe" becomes "lumira.exe.dbg". When
// it does not match, as with the upper-case name, ".dbg" is appended to the full path.
TEST(DebugLogPath, OnlyATrailingLowerCaseExeIsReplaced) {
    struct Case {
        const char* program;
        const char* log;
    } cases[] = {
        {"/opt/lumira/lumira", "/opt/lumira/lumira.dbg"},
        {"/opt/Apps/Lumira.exe", "/opt/Apps/Lumira.dbg"},
        {"/opt/Apps/LUMIRA.EXE", "/opt/Apps/LUMIRA.EXE.dbg"},
        {"/opt/a.exe/lumira", "/opt/a.exe/lumira.dbg"},
        {"/opt/lumira.exe.exe", "/opt/lumira.exe.dbg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(debugLogPath(c.program), fs::path(c.log)) << c.program;
    }
}

TEST_F(DebugLogTest, JournalRecordsGoToTheFileOfTheMonth) {
    writeJournal("SLIP ONE\r\n");
    // Crossing into the next month between two writes must switch files, since the name takes its
    // year and month from the clock: 202503, then 202504.
    clock.set(at(2025, 4, 1, 0, 0, 5));
    writeJournal("SLIP TWO");
    EXPECT_EQ(readFileBytes(dir / "Journal" / "term_12345678_202503.txt"),
              "\r\n>>> [ 05.03.2025 14:25:30 ] <<<\r\n\r\nSLIP ONE\r\n");
    EXPECT_EQ(readFileBytes(dir / "Journal" / "term_12345678_202504.txt"),
              "\r\n>>> [ 01.04.2025 00:00:05 ] <<<\r\n\r\nSLIP TWO");
}

TEST_F(DebugLogTest, JournalSwitchedOffWritesNothing) {
    journal = false;
    writeJournal("SLIP");
    EXPECT_FALSE(fs::exists(dir / "Journal"));
}

TEST_F(DebugLogTest, TheTerminalIdCannotLeadTheJournalOutOfItsFolder) {
    // Dots, slashes and the space each turn into one underscore. The six characters before "x"
    // therefore give six underscores after the one that belongs to "term_".
    journalId = "../../x/y z";
    writeJournal("SLIP");
    EXPECT_EQ(readFileBytes(dir / "Journal" / "term_______x_y_z_202503.txt"),
              "\r\n>>> [ 05.03.2025 14:25:30 ] <<<\r\n\r\nSLIP");
    // An empty id still gives a usable name. The count below is three entries: the Journal folder
    // and the two files in it.
    journalId.clear();
    writeJournal("SLIP");
    EXPECT_TRUE(fs::exists(dir / "Journal" / "term__202503.txt"));
    // Nothing else appeared anywhere in the program's folder.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir.path()),
                            fs::recursive_directory_iterator()),
              3);
}

TEST_F(DebugLogTest, AJournalThatCannotBeCreatedDropsTheRecord) {
    writeFileBytes(dir / "Journal", "a file where the folder should be");
    writeJournal("SLIP");
    EXPECT_EQ(readFileBytes(dir / "Journal"), "a file where the folder should be");
}

// The outer writeLog asks for the terminal id while it builds its record, so the callback
// re-enters both writers. The inner calls must return without writing, and the outer record still
// completes with the id "T".
TEST_F(DebugLogTest, ARecordThatACallbackWritesIsDropped) {
    LogContext c = context();
    c.terminalId = [] {
        writeLog("inner", LOG_ERROR); // neither a dead-lock nor an endless recursion
        writeJournal("inner slip of some length");
        return std::string("T");
    };
    setLogContext(c);
    writeLog("outer", LOG_ERROR);
    EXPECT_EQ(log(), "\r\n>>> [ERROR] 05.03.2025 14:25:30 TID: T PrgVer: 2.3.2.0\r\nouter");
    EXPECT_FALSE(fs::exists(dir / "Journal"));
}

TEST_F(DebugLogTest, WorkersLogWhileTheContextIsReplaced) {
    std::atomic<bool> stop = false;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&stop] {
            while (!stop) {
                writeLog("worker record", LOG_ERROR);
            }
        });
    }
    // A worker that finds no context drops its record, so the number of records differs from run
    // to run and only their form can be checked.
    for (int i = 0; i < 200; ++i) {
        setLogContext(context());
        clearLogContext();
    }
    setLogContext(context());
    // The workers go on until the last context holds a record, so that there are records to
    // check whatever the scheduler did (the bound only keeps a broken writer from hanging).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The log may not exist yet. With an error code, file_size reports that instead of throwing,
    // and the size counts only when the code is clear.
    std::error_code ec;
    while (std::chrono::steady_clock::now() < until) {
        const auto size = fs::file_size(dir / "lumira.dbg", ec);
        if (!ec && size > 0) {
            break;
        }
        std::this_thread::yield();
    }
    // The workers must finish before the file is read, or a record could still be on its way. They
    // also have to be joined before any assertion can leave the test, because destroying a
    // joinable thread terminates the program.
    stop = true;
    for (auto& worker : workers) {
        worker.join();
    }
    // Every record is whole: records never interleave.
    const std::string record = "\r\n>>> [ERROR] 05.03.2025 14:25:30" + header + "worker record";
    const std::string all = log();
    ASSERT_FALSE(all.empty()) << "no worker wrote a record";
    // The clock stands still, so all records are the same bytes: the file must be a whole number
    // of copies, and each slice of that length must match.
    ASSERT_EQ(all.size() % record.size(), 0u);
    for (std::size_t offset = 0; offset < all.size(); offset += record.size()) {
        ASSERT_EQ(all.compare(offset, record.size(), record), 0) << "at byte " << offset;
    }
}

} // namespace
