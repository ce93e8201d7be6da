// A request file's identity where the file system keeps no birth time: the same file with a new
// status-change time is the same request, new bytes (or the same bytes written again) a new one.
#include "exchange/RequestIdentity.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// SHA-256 of "abc" (FIPS 180-4, appendix B.1).
const std::string abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

void setModified(const std::filesystem::path& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::int64_t statusChangeNs(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// chmod to the mode it has until its status-change time moves (the kernel's coarse clock ticks
// within milliseconds): nothing of the file but its status changes.
void changeStatusOnly(const std::filesystem::path& path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const std::int64_t before = statusChangeNs(path);
    for (int i = 0; i < 1000000 && statusChangeNs(path) == before; ++i) {
        ASSERT_EQ(::chmod(path.c_str(), st.st_mode & 07777), 0);
    }
    ASSERT_NE(statusChangeNs(path), before) << "the status-change time never moved";
}

TEST(RequestIdentity, WithoutABirthTimeOnlyAContentChangeMakesANewRequest) {
    TempDir dir;
    PosixFiles files;
    files.setBirthTimeReported(false);
    const std::filesystem::path path = dir / "blocek.txt";
    writeFileBytes(path, "abc");
    setModified(path, 1614834367, 890000000); // 2021-03-04 05:06:07.890 UTC
    const RequestIdentity written = requestIdentityOf(files, path.string());
    EXPECT_EQ(written, (RequestIdentity{1614834367890, abcDigest}));

    changeStatusOnly(path);
    EXPECT_EQ(requestIdentityOf(files, path.string()), written) << "a chmod to the same mode";

    writeFileBytes(path, "abc");
    setModified(path, 1614834369, 0);
    EXPECT_EQ(requestIdentityOf(files, path.string()), (RequestIdentity{1614834369000, abcDigest}))
        << "the same bytes written again";
}

TEST(RequestIdentity, WhereThereIsABirthTimeItIsTheCreationTime) {
    TempDir dir;
    PosixFiles files;
    const std::filesystem::path path = dir / "blocek.txt";
    writeFileBytes(path, "abc");
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx), 0);
    if ((sx.stx_mask & STATX_BTIME) == 0) {
        GTEST_SKIP() << "the temporary folder's file system keeps no birth time";
    }
    const std::int64_t bornMs =
        static_cast<std::int64_t>(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1000000;
    setModified(path, 1614834367, 890000000);
    EXPECT_EQ(requestIdentityOf(files, path.string()), (RequestIdentity{bornMs, abcDigest}));
}

} // namespace
