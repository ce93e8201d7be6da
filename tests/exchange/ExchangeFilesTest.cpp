// The files a payment leaves behind, when their paths are hostile or the disk refuses them: a
// link planted at a path we write is never followed, our own lock file never stays behind, and
// an approved payment whose result file cannot be written is put in front of the operator.
#include "exchange/ExchangeFixture.h"
#include "shared/Define.h"
#include "support/FifoWatchdog.h"
#include "support/LeaseHolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace exchangetest {
namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool holds(const QString& text, const std::string& ansiPart) {
    return text.contains(codepage::ansiToQString(ansiPart));
}

class ExchangeFiles : public ExchangeTest {
protected:
    // A purchase of 12.34 run through one tick; the terminal approves it unless told otherwise.
    void runPurchase(const std::string& answer = approvedAnswer) {
        terminal.script({{.answer = detectAnswer}, {.answer = answer}});
        hub->retargetPrintManagerLink("127.0.0.1", nobody.port()); // the request needs none
        writeRequest(purchaseRequest);
        poller->timerFileTimer();
        ASSERT_TRUE(terminal.waitUntilDone());
    }
    std::filesystem::path debugLogFile() const {
        return debugLogPath(dir.path() / executablePath().filename());
    }
    // The boxes that report an unwritten result file.
    std::vector<ShownBox> resultBoxes() const {
        std::vector<ShownBox> found;
        for (const ShownBox& box : boxes.shown()) {
            if (holds(box.text, resultPath().string())) {
                found.push_back(box);
            }
        }
        return found;
    }

    ClosedPort nobody;
};

TEST_F(ExchangeFiles, PlantedLinksAreNeverFollowedAndTheLockIsFreed) {
    hub->config().journal = true;
    const std::filesystem::path elsewhere = dir / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(dir / "Journal");
    // The journal of this month (the fixture's clock: December 2024) for the terminal ID the
    // fake terminal reports.
    const std::vector<std::pair<std::filesystem::path, std::string>> planted = {
        {resultPath(), "result"},
        {lockPath(), "lock"},
        {journalPath(dir.path(), "T9876543", 2024, 12), "journal"},
        {debugLogFile(), "log"},
    };
    for (const auto& [link, name] : planted) {
        writeFileBytes(elsewhere / name, "keep " + name);
        std::filesystem::create_symlink(elsewhere / name, link);
    }

    runPurchase();
    writeJournal("a merchant slip of the payment"); // the journal's writer, whatever the slip

    for (const auto& [link, name] : planted) {
        EXPECT_EQ(read(elsewhere / name), "keep " + name) << "written through the link at " << link;
    }
    // The purchase completed: the terminal was asked, the request was taken away.
    ASSERT_EQ(terminal.frames().size(), 2u);
    EXPECT_TRUE(holds(terminal.frames()[1], fs("S1234|")));
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(lockPath())))
        << "the lock path must be free for the next request";
    // The result file was refused: the operator is told of the approved payment.
    EXPECT_EQ(resultBoxes().size(), 1u);
}

TEST_F(ExchangeFiles, FifosAtOurPathsAreRefusedLikePlantedLinksNeverWaitedOn) {
    hub->config().journal = true;
    std::filesystem::create_directories(dir / "Journal");
    const std::vector<std::filesystem::path> fifos = {
        resultPath(), lockPath(), journalPath(dir.path(), "T9876543", 2024, 12), debugLogFile()};
    for (const auto& fifo : fifos) {
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << fifo;
    }
    FifoWatchdog watchdog(fifos, std::chrono::seconds(10));

    runPurchase();
    writeJournal("a merchant slip of the payment");

    EXPECT_FALSE(watchdog.stop()) << "an open waited on a FIFO";
    ASSERT_EQ(terminal.frames().size(), 2u);
    EXPECT_TRUE(holds(terminal.frames()[1], fs("S1234|")));
    EXPECT_FALSE(exists(requestPath()));
    // The lock's path is ours: like a link, the FIFO goes, and so does our lock after the tick.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(lockPath())))
        << "the lock path must be free for the next request";
    // The other FIFOs are left alone, and the approved payment whose result was refused is put
    // in front of the operator.
    for (const auto& fifo : {resultPath(), debugLogFile()}) {
        struct stat info {};
        EXPECT_TRUE(::lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << fifo;
    }
    EXPECT_EQ(resultBoxes().size(), 1u);
}

TEST_F(ExchangeFiles, ALinkAtTheLockPathIsRemovedEvenWhenItPointsNowhere) {
    std::filesystem::create_symlink(dir / "nowhere", lockPath());
    runPurchase();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(lockPath())));
    EXPECT_FALSE(exists(dir / "nowhere"));
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ExchangeFiles, ALinkAtTheResultPathIsRefusedLikeAnUnopenableFile) {
    writeFileBytes(dir / "victim", "keep");
    std::filesystem::create_symlink(dir / "victim", resultPath());
    hub->result = TransactionResult(clock.now()); // nothing approved: no box, only the record
    hub->writeResultJson();
    EXPECT_EQ(read(dir / "victim"), "keep");
    EXPECT_TRUE(holds(debugLog(), "Result file cannot be opened: " + resultPath().string()));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ExchangeFiles, AnApprovedPaymentWhoseResultIsNotWrittenIsShownInABox) {
    for (const std::size_t allowed : {std::size_t{0}, std::size_t{40}}) {
        SCOPED_TRACE(allowed);
        RefusingFiles full(resultPath(), RefusingFiles::Step::Write, allowed);
        hub->setFiles(full);
        const std::size_t before = resultBoxes().size();
        runPurchase();
        hub->setFiles(systemFiles());

        const std::vector<ShownBox> shown = resultBoxes();
        ASSERT_EQ(shown.size(), before + 1);
        const ShownBox& box = shown.back();
        EXPECT_TRUE(holds(box.text, "12.34")) << box.text.toStdString();
        EXPECT_TRUE(holds(box.text, ansi("schválená"))) << box.text.toStdString();
        EXPECT_EQ(box.flags & MB_ICONMASK, MB_ICONWARNING);
        EXPECT_TRUE(
            holds(debugLog(), "Result file not written completely: " + resultPath().string()))
            << "the log record stays";
        EXPECT_FALSE(exists(requestPath())) << "the request still ends as it does";
    }
}

TEST_F(ExchangeFiles, AnUnwrittenResultOfADeclinedPaymentOrAnErrorShowsNoSuchBox) {
    RefusingFiles full(resultPath(), RefusingFiles::Step::Write);
    hub->setFiles(full);
    runPurchase(declinedAnswer);
    EXPECT_TRUE(exists(answerPath())) << "declined: the line answer";
    EXPECT_TRUE(resultBoxes().empty());

    // A request that fails (no terminal answers its detection): the error report.
    writeRequest(ecrRequest("XX", ""));
    poller->timerFileTimer();
    EXPECT_EQ(read(answerPath()).rfind("-2", 0), 0u) << read(answerPath());
    EXPECT_TRUE(resultBoxes().empty());
    hub->setFiles(systemFiles());
}

// What reaches the result file, the answer file and the running record, in order.
class RecordingFiles final : public PosixFiles {
public:
    bool writeFile(const std::filesystem::path& path, const std::string& bytes,
                   std::string& error) override {
        calls.push_back("write " + path.filename().string());
        return PosixFiles::writeFile(path, bytes, error);
    }
    bool appendFile(const std::filesystem::path& path, const std::string& bytes,
                    std::string& error) override {
        calls.push_back("append " + path.filename().string());
        return PosixFiles::appendFile(path, bytes, error);
    }
    bool syncFile(const std::filesystem::path& path, std::string& error) override {
        calls.push_back("sync " + path.filename().string());
        return PosixFiles::syncFile(path, error);
    }
    bool replaceFile(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                     std::string& error, Replacing how) override {
        const bool answered = bytes.find("answered=1") != std::string_view::npos;
        calls.push_back("replace " + path.filename().string() + (answered ? " answered" : ""));
        return PosixFiles::replaceFile(path, bytes, mode, error, how);
    }
    // The position of the first call `call` from `from` on; calls.size() when there is none.
    std::size_t find(const std::string& call, std::size_t from = 0) const {
        for (std::size_t i = from; i < calls.size(); ++i) {
            if (calls[i] == call) {
                return i;
            }
        }
        return calls.size();
    }
    std::vector<std::string> calls;
};

// After a power cut the restart trusts what the record says was written: the register's files
// are on the disk before the record's mark says so.
TEST_F(ExchangeFiles, TheAnswersAreSyncedBeforeTheRecordSaysTheyWereWritten) {
    RecordingFiles recording;
    hub->setFiles(recording);
    RequestPoller own(*hub, clock, recording, handOver, timer);
    hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
    for (const std::string& answer : {approvedAnswer, declinedAnswer}) {
        SCOPED_TRACE(answer);
        recording.calls.clear();
        terminal.script({{.answer = detectAnswer}, {.answer = answer}});
        writeRequest(purchaseRequest);
        own.timerFileTimer();
        ASSERT_TRUE(terminal.waitUntilDone());

        const std::string name = resultPath().filename().string();
        const std::size_t mark = recording.find("replace running_request.ini answered");
        ASSERT_LT(mark, recording.calls.size()) << "the record's mark";
        std::size_t lastWrite = recording.calls.size();
        for (std::size_t i = 0; i < mark; ++i) {
            if (recording.calls[i] == "write " + name) {
                lastWrite = i;
            }
        }
        ASSERT_LT(lastWrite, mark) << "the driver's result";
        EXPECT_LT(recording.find("sync " + name, lastWrite), mark);
        // The declined payment's line answer is the register's too: on the disk before the mark.
        const std::size_t append = recording.find("append info.txt");
        if (answer == declinedAnswer) {
            ASSERT_LT(append, mark) << "the declined payment's line answer";
            EXPECT_LT(recording.find("sync info.txt", append), mark);
        }
    }
    EXPECT_TRUE(exists(answerPath())) << "the declined payment's line answer was written";
    hub->setFiles(systemFiles());
}

// The record's mark tells the next start that the register has its answer, so that nothing is
// asked or answered again: a register's file that did not reach the disk leaves the mark unset.
TEST_F(ExchangeFiles, ARegistersFileNotWrittenLeavesTheRecordUnanswered) {
    hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
    using Step = RefusingFiles::Step;
    const struct {
        const char* name;
        const std::string& answer;
        std::filesystem::path refused; // none: every file is written
        Step step;
        bool marked;
    } cases[] = {
        {"approved, all written", approvedAnswer, {}, Step::Write, true},
        {"approved, the result not written", approvedAnswer, resultPath(), Step::Write, false},
        {"approved, the result not synced", approvedAnswer, resultPath(), Step::Sync, false},
        {"declined, all written", declinedAnswer, {}, Step::Write, true},
        {"declined, the result not written", declinedAnswer, resultPath(), Step::Write, false},
        {"declined, the line answer not written", declinedAnswer, answerPath(), Step::Append,
         false},
        {"declined, the line answer not synced", declinedAnswer, answerPath(), Step::Sync, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RefusingFiles refusing(c.refused, c.step);
        hub->setFiles(refusing);
        RequestPoller own(*hub, clock, refusing, handOver, timer);
        terminal.script({{.answer = detectAnswer}, {.answer = c.answer}});
        writeRequest(purchaseRequest);
        own.timerFileTimer();
        ASSERT_TRUE(terminal.waitUntilDone());
        hub->setFiles(systemFiles());

        EXPECT_EQ(refusing.answeredMarks > 0, c.marked);
        EXPECT_FALSE(exists(requestPath())) << "the request still ends as it does";
    }
}

// Without the running record a kill during a payment goes unnoticed by the next start, which
// may run the request again: the operator learns that the protection is off, once per start,
// and the shop's payments go on.
TEST_F(ExchangeFiles, ARecordThatCannotBeWrittenIsToldOnceAndThePaymentsRun) {
    const auto record = dir / "running_request.ini";
    std::filesystem::create_directories(record / "kept");
    hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
    for (int request = 1; request <= 2; ++request) {
        SCOPED_TRACE(request);
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        writeRequest(purchaseRequest);
        poller->timerFileTimer();
        ASSERT_TRUE(terminal.waitUntilDone());
        EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
        EXPECT_FALSE(exists(requestPath()));
    }
    EXPECT_EQ(terminal.frames().size(), 4u) << "both paid";
    ASSERT_EQ(boxes.shown().size(), 1u);
    const ShownBox& box = boxes.shown().front();
    EXPECT_EQ(box.caption, QString::fromUtf8("Ochrana platieb pri páde programu je vypnutá"));
    EXPECT_TRUE(holds(box.text, record.string())) << box.text.toStdString();
    EXPECT_TRUE(holds(box.text, "Is a directory")) << "why: " << box.text.toStdString();
    EXPECT_EQ(box.flags & MB_ICONMASK, MB_ICONWARNING);
}

// A reader that holds a lease on the result file (a network share, an indexer) gives it back
// when the kernel tells it of our open; the open waits for that instead of failing.
TEST_F(ExchangeFiles, AResultFileUnderALeaseIsWrittenOnceTheLeaseIsGivenBack) {
    writeFileBytes(resultPath(), "the previous result");
    LeaseHolder reader(resultPath());
    ASSERT_TRUE(reader.holding());
    runPurchase();
    EXPECT_TRUE(reader.gaveBack());
    EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
    EXPECT_TRUE(boxes.shown().empty());
}

// A user who may write the request folder but not read installation.ini links the request path
// to it. The program reads what the link names and, with the debug switch on, logs the request's
// bytes: the settings password and the scramble key reach the debug log, which must then be as
// private as installation.ini itself.
TEST_F(ExchangeFiles, SecretsReadThroughALinkedRequestStayOwnerOnly) {
    const std::string password = "Heslo-7f3a91";
    const std::string key = "0123456789abcdef";
    writeFileBytes(dir / "installation.ini",
                   "[security]\nsettings_password=" + password + "\nscramble_key=" + key + "\n");
    std::filesystem::permissions(dir / "installation.ini", std::filesystem::perms(0600));
    std::filesystem::create_symlink(dir / "installation.ini", requestPath());
    hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
    poller->timerFileTimer();

    ASSERT_TRUE(holds(debugLog(), password)) << "the scenario: the request's bytes were logged";
    struct stat log {};
    ASSERT_EQ(::stat(debugLogFile().c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 07777, 0600u);
    // Nothing the program wrote that its group or other users can read holds either secret.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            (info.st_mode & 0044) == 0) {
            continue;
        }
        const std::string bytes = read(entry.path());
        EXPECT_FALSE(holds(bytes, password) || holds(bytes, key)) << entry.path();
    }

    // A log found with another mode keeps it.
    std::filesystem::permissions(debugLogFile(), std::filesystem::perms(0640));
    writeLog("one more record", HeaderConstants::LOG_ERROR);
    ASSERT_EQ(::stat(debugLogFile().c_str(), &log), 0);
    EXPECT_EQ(log.st_mode & 07777, 0640u);
}

} // namespace
} // namespace exchangetest
