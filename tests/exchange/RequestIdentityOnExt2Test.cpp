// A request folder on a real file system without birth times (ext2 with 128-byte inodes, as
// many network shares): a change of the file's mode, owner, links or name is no new request.
#include "exchange/RequestIdentity.h"

#include "support/ChildWait.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A small ext2 image loop-mounted in a temporary folder; unmounted on destruction, before the
// folder and the image in it are removed.
class Ext2Mount {
public:
    explicit Ext2Mount(const TempDir& dir) : image_(dir / "ext2.img"), folder_(dir / "mnt") {
        std::filesystem::create_directory(folder_);
        writeFileBytes(image_, "");
        std::filesystem::resize_file(image_, 1 << 20);
        made_ = succeeded(runCommand({"mke2fs", "-q", "-F", "-t", "ext2", "-I", "128", image_.string()}, 30s));
        mounted_ =
            made_ && succeeded(runCommand({"mount", "-o", "loop", image_.string(), folder_.string()}, 30s));
    }
    ~Ext2Mount() {
        // A file still open (a failed case) keeps it busy: then it goes as soon as it is closed.
        if (mounted_ && !succeeded(runCommand({"umount", folder_.string()}, 30s))) {
            runCommand({"umount", "-l", folder_.string()}, 30s);
        }
    }
    Ext2Mount(const Ext2Mount&) = delete;
    Ext2Mount& operator=(const Ext2Mount&) = delete;

    bool made() const { return made_; }
    bool mounted() const { return mounted_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path image_;
    std::filesystem::path folder_;
    bool made_ = false;
    bool mounted_ = false;
};

class RequestIdentityOnExt2 : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "mounting a file system image needs root";
        }
        mount_.emplace(dir_);
        if (!mount_->made()) {
            GTEST_SKIP() << "mke2fs (e2fsprogs) could not make an ext2 image";
        }
        if (!mount_->mounted()) {
            GTEST_SKIP() << "the ext2 image cannot be loop-mounted here (no loop device, or "
                            "mounting is not allowed)";
        }
    }

    std::filesystem::path folder() const { return mount_->folder(); }

private:
    TempDir dir_;
    std::optional<Ext2Mount> mount_; // destroyed before dir_
};

struct timespec statusChange(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ctim;
}

TEST_F(RequestIdentityOnExt2, AChangeOfModeOwnerLinksOrNameKeepsTheIdentity) {
    const std::filesystem::path request = folder() / "blocek.txt";
    writeFileBytes(request, "\033{\"ReceiptType\":\"PT\",\"transType\":\"PA\"}\033e");
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, request.c_str(), 0, STATX_BTIME | STATX_MODE, &sx), 0);
    ASSERT_EQ(sx.stx_mask & STATX_BTIME, 0u) << "this ext2 keeps birth times";
    const mode_t mode = sx.stx_mode & 07777;

    PosixFiles files;
    const RequestIdentity written = requestIdentityOf(files, request.string());
    // The file system counts whole seconds: each change below must land in a later one.
    const time_t writtenSecond = statusChange(request).tv_sec;
    for (int i = 0; i < 300 && std::time(nullptr) <= writtenSecond; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(std::time(nullptr), writtenSecond);

    const std::filesystem::path renamed = folder() / "blocek-renamed.txt";
    struct Change {
        const char* what;
        std::function<int()> apply;
        std::filesystem::path after; // where the request is then
    };
    const Change changes[] = {
        {"chmod to the same mode", [&] { return ::chmod(request.c_str(), mode); }, request},
        {"chown to another owner", [&] { return ::chown(request.c_str(), 65534, 65534); }, request},
        {"a second link",
         [&] { return ::link(request.c_str(), (folder() / "blocek-link.txt").c_str()); }, request},
        {"renamed", [&] { return ::rename(request.c_str(), renamed.c_str()); }, renamed},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        ASSERT_EQ(change.apply(), 0);
        ASSERT_GT(statusChange(change.after).tv_sec, writtenSecond);
        EXPECT_EQ(requestIdentityOf(files, change.after.string()), written);
    }
}

} // namespace
