// The memory of the requests at the request path: what a file there is to the poller.
#include "exchange/RequestMemory.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

RunningRequest owedRecord(const std::filesystem::path& path, std::int64_t created, char digit) {
    RunningRequest record;
    record.requestPath = path;
    record.identity = {created, std::string(64, digit)};
    record.lockPath = path.parent_path() / "Corvane.lck";
    record.lockTime = "2024.12.14 09:04:00";
    record.transType = 1;
    record.amount = 12.34;
    return record;
}

// A deletion given up belongs to its request: another request cut off at a later start is
// deleted as any request is, however the earlier one was kept.
TEST(RequestMemory, AGivenUpDeletionBelongsToItsRequest) {
    TempDir dir;
    PosixFiles files;
    const std::filesystem::path path = dir / "blocek.txt";
    const RequestIdentity kept{1734163500123, std::string(64, 'a')};
    const RequestIdentity cutOff{1734163600456, std::string(64, 'b')};
    RunningRequest record;
    record.requestPath = path;
    record.identity = kept;
    RunningRequestFile(dir.path(), files, RunningRequestFile::doneFileName).store(record);

    RequestMemory memory(dir.path(), files);
    memory.recall();
    EXPECT_EQ(memory.standing(kept), RequestStanding::Done);
    EXPECT_TRUE(memory.deletionGivenUp()) << "kept by an earlier start: not tried again";

    memory.cutOff(cutOff);
    EXPECT_EQ(memory.standing(cutOff), RequestStanding::Done);
    EXPECT_FALSE(memory.deletionGivenUp());
}

// The owed request is its bytes: a copy written anew is it, until its answer settles it; after
// that the same bytes in a new file are a new request (the register had its answer).
TEST(RequestMemory, AnOwedRequestIsKnownByItsBytesUntilItIsSettled) {
    TempDir dir;
    PosixFiles files;
    const RunningRequest cutOff = owedRecord(dir / "blocek.txt", 1734163500123, 'a');
    const RequestIdentity copy{1734163999999, cutOff.identity.digest};
    RequestMemory memory(dir.path(), files);
    ASSERT_TRUE(memory.owe(cutOff));

    RequestMemory restarted(dir.path(), files);
    EXPECT_FALSE(restarted.recall().has_value());
    EXPECT_EQ(restarted.standing(copy), RequestStanding::Owed);
    EXPECT_EQ(restarted.standing({1734163999999, std::string(64, 'b')}), RequestStanding::New);

    restarted.settle(cutOff, copy);
    EXPECT_EQ(restarted.standing(copy), RequestStanding::Done) << "the very file answered";
    EXPECT_EQ(restarted.standing({1734164000000, cutOff.identity.digest}), RequestStanding::New);
    EXPECT_FALSE(std::filesystem::exists(dir / RunningRequestFile::doneFileName));
}

// Several cut-off payments are owed at once, each until its own answer; a request run since
// makes them silent (no reminder at each start) but they are still owed, across starts.
TEST(RequestMemory, ASecondCutOffKeepsTheFirstAndARunRequestSilencesTheReminder) {
    TempDir dir;
    PosixFiles files;
    const RunningRequest first = owedRecord(dir / "share" / "blocek.txt", 1, 'a');
    const RunningRequest second = owedRecord(dir / "share" / "blocek.txt", 2, 'b');
    {
        RequestMemory memory(dir.path(), files);
        ASSERT_TRUE(memory.owe(first));
        ASSERT_TRUE(memory.owe(second));
        EXPECT_TRUE(memory.remindsAtStart());
    }
    RequestMemory memory(dir.path(), files);
    memory.recall();
    EXPECT_EQ(memory.standing(first.identity), RequestStanding::Owed);
    EXPECT_EQ(memory.standing(second.identity), RequestStanding::Owed);
    EXPECT_TRUE(memory.remindsAtStart());

    memory.taken({3, std::string(64, 'c')}, dir / "blocek.txt");
    RequestMemory later(dir.path(), files);
    later.recall();
    EXPECT_FALSE(later.remindsAtStart());
    EXPECT_EQ(later.standing(first.identity), RequestStanding::Owed);
    EXPECT_EQ(later.standing(second.identity), RequestStanding::Owed);
}

// The memory is bounded; a full one forgets requests run before it forgets an owed one.
TEST(RequestMemory, AFullMemoryKeepsItsOwedRequests) {
    TempDir dir;
    PosixFiles files;
    RequestMemory memory(dir.path(), files);
    const RunningRequest owed = owedRecord(dir / "blocek.txt", 1, 'a');
    ASSERT_TRUE(memory.owe(owed));
    for (std::size_t run = 0; run < RequestMemory::maxRemembered + 4; ++run) {
        memory.taken({static_cast<std::int64_t>(100 + run), std::string(64, 'f')},
                     dir / ("elsewhere" + std::to_string(run)) / "blocek.txt");
        memory.giveUpDeletion(dir / ("elsewhere" + std::to_string(run)) / "blocek.txt");
    }
    RequestMemory restarted(dir.path(), files);
    EXPECT_FALSE(restarted.recall().has_value());
    EXPECT_EQ(restarted.standing(owed.identity), RequestStanding::Owed);
}

// A memory that is there and cannot be read whole is kept aside, never deleted, and the first
// request seen is owed; an answer to it ends that.
TEST(RequestMemory, ADamagedMemoryIsKeptAsideAndOwesTheFirstRequest) {
    const struct {
        const char* name;
        std::string text;
    } damage[] = {
        {"cut short", "[request]\r\npath=/shop/blocek.txt\r\ncreated=17341635"},
        {"an amount edited by hand",
         runningRequestText("request", owedRecord("/shop/blocek.txt", 1, 'a'))},
        {"empty", ""},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.name);
        TempDir dir;
        PosixFiles files;
        const std::filesystem::path stored = dir / RunningRequestFile::doneFileName;
        std::string text = d.text;
        if (const auto at = text.find("amount=12.34"); at != std::string::npos) {
            text.replace(at, 12, "amount=12,34");
        }
        writeFileBytes(stored, text);

        RequestMemory memory(dir.path(), files);
        const std::optional<DamagedRecord> damaged = memory.recall();
        ASSERT_TRUE(damaged.has_value());
        EXPECT_EQ(damaged->path, stored);
        ASSERT_TRUE(damaged->keptAs.has_value());
        EXPECT_EQ(readFileBytes(*damaged->keptAs), text);
        const RequestIdentity any{5, std::string(64, 'e')};
        EXPECT_EQ(memory.standing(any), RequestStanding::Owed);
        EXPECT_TRUE(RequestMemory::cutOffRequestWaits(dir.path(), files)) << "kept for the next start";

        RequestMemory restarted(dir.path(), files);
        EXPECT_FALSE(restarted.recall().has_value());
        EXPECT_EQ(restarted.standing(any), RequestStanding::Owed);
        const RequestIdentity run{4, std::string(64, 'd')};
        restarted.taken(run, dir / "blocek.txt");
        EXPECT_EQ(restarted.standing(run), RequestStanding::Done) << "a request run is not the one";
        restarted.settleUnknown(any);
        EXPECT_EQ(restarted.standing({6, std::string(64, 'e')}), RequestStanding::New);
        EXPECT_FALSE(RequestMemory::cutOffRequestWaits(dir.path(), files));
    }
}

// Every name a damaged copy could be kept under is taken.
class NoRoomAside final : public PosixFiles {
public:
    FileInfo lstat(const std::filesystem::path& path) override {
        if (path.filename().string().find(".damaged-") != std::string::npos) {
            FileInfo taken;
            taken.exists = true;
            taken.regular = true;
            return taken;
        }
        return PosixFiles::lstat(path);
    }
};

// A damaged memory that cannot be moved aside is never written over or removed, whatever this
// run settles: the next start finds it damaged again, and the first request is owed again.
TEST(RequestMemory, ADamagedMemoryThatCannotBeMovedAsideStaysAsItIs) {
    TempDir dir;
    NoRoomAside files;
    const std::filesystem::path stored = dir / RunningRequestFile::doneFileName;
    const std::string text = "[request]\r\npath=/shop/blocek.txt\r\ncreated=17341635";
    writeFileBytes(stored, text);

    RequestMemory memory(dir.path(), files);
    const std::optional<DamagedRecord> damaged = memory.recall();
    ASSERT_TRUE(damaged.has_value());
    EXPECT_FALSE(damaged->keptAs.has_value());
    const RequestIdentity first{5, std::string(64, 'e')};
    EXPECT_EQ(memory.standing(first), RequestStanding::Owed);
    memory.settleUnknown(first);
    memory.taken({6, std::string(64, 'f')}, dir / "blocek.txt");
    EXPECT_EQ(readFileBytes(stored), text);

    RequestMemory restarted(dir.path(), files);
    EXPECT_TRUE(restarted.recall().has_value());
    EXPECT_EQ(restarted.standing({7, std::string(64, 'a')}), RequestStanding::Owed);
}

} // namespace
