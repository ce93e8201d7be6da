// The memory of the requests at the request path: what a file there is to the poller.
#include "exchange/RequestMemory.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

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
    memory.recall(path);
    EXPECT_EQ(memory.standing(kept), RequestStanding::Done);
    EXPECT_TRUE(memory.deletionGivenUp()) << "kept by an earlier start: not tried again";

    memory.cutOff(cutOff);
    EXPECT_EQ(memory.standing(cutOff), RequestStanding::Done);
    EXPECT_FALSE(memory.deletionGivenUp());
}

} // namespace
