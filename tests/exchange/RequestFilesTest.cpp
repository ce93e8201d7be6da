// The poller's three file routines: the change check, the held read and the guarded deletion.
#include "exchange/ExchangeFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace exchangetest {
namespace {

class RequestFiles : public ExchangeTest {
protected:
    std::string path() const { return requestPath().string(); }
};

// The files service refusing to remove anything.
class NoRemovals final : public PosixFiles {
public:
    bool removeRegular(const std::filesystem::path&, std::string&) override {
        ++attempts;
        return false;
    }
    int attempts = 0;
};

TEST_F(RequestFiles, IdentityIsCreationTimeAndDigest) {
    writeRequest("abc");
    ASSERT_TRUE(poller->checkRequestFile(path()));
    // SHA-256 of "abc" (FIPS 180-4, appendix B.1).
    EXPECT_EQ(poller->currentIdentity().digest,
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_GT(poller->currentIdentity().createdMs, 0);
    // One million 'a' (FIPS 180-2, appendix B.3): many 4096-byte blocks and a partial one.
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_F(RequestFiles, ChangeCheck) {
    EXPECT_FALSE(poller->checkRequestFile(path())) << "no file";
    writeRequest("first request");
    EXPECT_TRUE(poller->checkRequestFile(path()));
    EXPECT_TRUE(poller->checkRequestFile(path())) << "nothing taken over yet";

    // A folder or a FIFO in its place is no request (and opening a FIFO must not wait).
    std::filesystem::remove(requestPath());
    ASSERT_EQ(::mkfifo(requestPath().c_str(), 0600), 0);
    EXPECT_FALSE(poller->checkRequestFile(path()));
    EXPECT_FALSE(poller->readRequestFile(path()));
}

TEST_F(RequestFiles, ReadRefusesTinyFilesAndBytesTheCheckDidNotSee) {
    writeRequest("x");
    EXPECT_TRUE(poller->checkRequestFile(path()));
    EXPECT_FALSE(poller->readRequestFile(path()));
    EXPECT_TRUE(poller->requestData().empty());
    EXPECT_TRUE(exists(requestPath()));

    writeRequest("complete request");
    EXPECT_TRUE(poller->checkRequestFile(path()));
    writeRequest("complete request, and more"); // written on after the check
    EXPECT_FALSE(poller->readRequestFile(path()));

    EXPECT_TRUE(poller->checkRequestFile(path()));
    EXPECT_TRUE(poller->readRequestFile(path()));
    EXPECT_EQ(poller->requestData(), "complete request, and more");
    EXPECT_EQ(clock.sleeps.back(), 100);
}

TEST_F(RequestFiles, ATooLargeRequestIsNotTakenAndLoggedOnce) {
    writeRequest("x");
    ASSERT_EQ(::truncate(requestPath().c_str(), RequestPoller::maxRequestSize + 1), 0);
    EXPECT_FALSE(poller->checkRequestFile(path()));
    EXPECT_FALSE(poller->checkRequestFile(path()));
    const std::string log = debugLog();
    const std::string record = "Request file too large, not taken";
    ASSERT_NE(log.find(record), std::string::npos);
    EXPECT_EQ(log.find(record, log.find(record) + 1), std::string::npos);
}

// A link to a file of the kernel's that reports a size of 0 and goes on for gigabytes: refused
// by the bytes read, logged once and not read again while it stays; the request written there
// afterwards is taken.
TEST_F(RequestFiles, ALinkToAFileWithoutEndIsRefusedByTheBytesRead) {
    std::filesystem::create_symlink("/proc/self/pagemap", requestPath());
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_FALSE(poller->checkRequestFile(path()));
        clock.advance(RequestPoller::settleMs);
    }
    const std::string log = debugLog();
    const std::string record = "Request file too large, not taken: " + path() + " (more than " +
                               std::to_string(RequestPoller::maxRequestSize) + " bytes read)";
    ASSERT_NE(log.find(record), std::string::npos) << log;
    EXPECT_EQ(log.find(record, log.find(record) + 1), std::string::npos) << "logged once";

    std::filesystem::remove(requestPath());
    writeRequest("a plain request");
    EXPECT_TRUE(poller->checkRequestFile(path()));
    EXPECT_TRUE(poller->readRequestFile(path()));
    EXPECT_EQ(poller->requestData(), "a plain request");
}

TEST_F(RequestFiles, ADeletionPausesOnlyWhileTheFileIsStillThere) {
    writeRequest("the request");
    EXPECT_TRUE(poller->deleteProcessedFile(path(), false, true));
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_TRUE(clock.sleeps.empty()) << "gone at once: no pause";

    NoRemovals keep;
    RequestPoller own(*hub, clock, keep, handOver, timer);
    writeRequest("the request");
    EXPECT_FALSE(own.deleteProcessedFile(path(), false, true));
    EXPECT_EQ(keep.attempts, 20);
    EXPECT_EQ(clock.sleeps, std::vector<std::int64_t>(19, 250)) << "between the attempts";
}

TEST_F(RequestFiles, TheProcessedRequestIsRememberedAndOnlyItIsDeleted) {
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    NoRemovals keep;
    RequestPoller own(*hub, clock, keep, handOver, timer);
    writeRequest(purchaseRequest);
    own.timerFileTimer();
    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(own.doneIdentity(), own.currentIdentity());
    // The previous answer once, then the request and the lock file up to the bound each.
    EXPECT_EQ(keep.attempts, 1 + 2 * 20) << "20 attempts for each file";

    EXPECT_FALSE(own.checkRequestFile(path())) << "an unchanged repeat is not run again";
    EXPECT_EQ(keep.attempts, 1 + 2 * 20) << "nor tried again: it was given up";
    EXPECT_FALSE(own.deleteProcessedFile(path(), true, true)) << "it stays: false after the bound";

    writeRequest("a new request in the same file");
    EXPECT_TRUE(own.checkRequestFile(path())) << "same creation time, other content";
    EXPECT_TRUE(own.deleteProcessedFile(path(), true, true)) << "not the processed one";
    EXPECT_EQ(read(requestPath()), "a new request in the same file");

    std::filesystem::remove(requestPath());
    EXPECT_TRUE(own.deleteProcessedFile(path(), true, true)) << "gone counts as deleted";
    std::filesystem::remove(lockPath());
    EXPECT_THROW(own.deleteProcessedFile(lockPath().string(), false, true), std::runtime_error)
        << "a lock file that is not there cannot be read for its digest";
}

TEST_F(RequestFiles, SizeRule) {
    writeRequest("x");
    EXPECT_TRUE(poller->deleteProcessedFile(path(), false, false));
    EXPECT_TRUE(exists(requestPath())) << "1 byte without force stays";
    EXPECT_TRUE(poller->deleteProcessedFile(path(), false, true));
    EXPECT_FALSE(exists(requestPath()));
}

TEST(LockFile, BesideTheAnswerFile) {
    const std::string exeDir = "/opt/lumira/";
    EXPECT_EQ(lockFilePath(exeDir, "/srv/rb/info.txt"),
              std::filesystem::path("/srv/rb/Corvane.lck"));
    // Relative answer files, and none at all: under the program's folder, never the current one.
    EXPECT_EQ(lockFilePath(exeDir, "info.txt"), std::filesystem::path("/opt/lumira/Corvane.lck"));
    EXPECT_EQ(lockFilePath(exeDir, "kasa/info.txt"),
              std::filesystem::path("/opt/lumira/kasa/Corvane.lck"));
    EXPECT_EQ(lockFilePath(exeDir, ""), std::filesystem::path("/opt/lumira/Corvane.lck"));
}

} // namespace
} // namespace exchangetest
