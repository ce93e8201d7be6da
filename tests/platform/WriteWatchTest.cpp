// The kernel's account of a folder's writers, on real files in a temporary folder.
#include "platform/WriteWatch.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A writer that keeps its file open between its pieces, as a cash register may.
class Writer {
public:
    explicit Writer(const std::filesystem::path& path, int flags = O_CREAT | O_TRUNC)
        : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644)) {}
    ~Writer() { close(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    bool opened() const { return fd_ >= 0; }
    void write(const std::string& bytes) {
        ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
};

TEST(WriteWatch, AFileIsFinishedOnlyWhenItsWriterClosedItAfterTheLastWrite) {
    TempDir dir;
    const auto request = dir / "blocek.txt";
    InotifyWriteWatch watch;
    EXPECT_EQ(watch.state(request), WriteState::Unknown) << "nothing there yet";
    EXPECT_EQ(watch.unavailableReason(), "");

    Writer writer(request);
    ASSERT_TRUE(writer.opened());
    EXPECT_EQ(watch.state(request), WriteState::Unknown) << "created, nothing written";
    writer.write("\x1b"
                 "bPOLOZKA 1\r\n");
    EXPECT_EQ(watch.state(request), WriteState::Writing);
    EXPECT_EQ(watch.state(request), WriteState::Writing) << "a pause changes nothing";
    writer.write("^I123^k\r\n\x1b"
                 "e");
    writer.close();
    EXPECT_EQ(watch.state(request), WriteState::Finished);
    EXPECT_EQ(watch.state(dir / "other.txt"), WriteState::Unknown) << "per file";

    // Written again in place: writing until the next close.
    Writer again(request, O_APPEND);
    again.write("more");
    EXPECT_EQ(watch.state(request), WriteState::Writing);
    again.close();
    EXPECT_EQ(watch.state(request), WriteState::Finished);

    std::filesystem::remove(request);
    EXPECT_EQ(watch.state(request), WriteState::Unknown) << "forgotten once deleted";
}

TEST(WriteWatch, RenamedOrLinkedIntoPlace) {
    TempDir dir;
    const auto request = dir / "blocek.txt";
    writeFileBytes(dir / "before.txt", "there before the watch");
    InotifyWriteWatch watch;
    EXPECT_EQ(watch.state(dir / "before.txt"), WriteState::Unknown);

    // A rename into place is the end of writing, whatever happened to the temporary name.
    Writer temporary(dir / "blocek.tmp");
    temporary.write("whole request");
    std::filesystem::rename(dir / "blocek.tmp", request);
    EXPECT_EQ(watch.state(request), WriteState::Finished);
    EXPECT_EQ(watch.state(dir / "blocek.tmp"), WriteState::Unknown);

    // A hard link made into place says nothing about its writer: unknown, not writing for ever.
    std::filesystem::remove(request);
    writeFileBytes(dir / "elsewhere.txt", "written before");
    std::filesystem::create_hard_link(dir / "elsewhere.txt", request);
    EXPECT_EQ(watch.state(request), WriteState::Unknown);
}

TEST(WriteWatch, AFolderThatCannotBeWatchedIsUnknownWithItsReasonUntilItCanBe) {
    TempDir dir;
    const auto request = dir / "kasa" / "blocek.txt";
    InotifyWriteWatch watch;
    EXPECT_EQ(watch.state(request), WriteState::Unknown);
    EXPECT_NE(watch.unavailableReason().find("cannot be watched"), std::string::npos)
        << watch.unavailableReason();

    std::filesystem::create_directory(dir / "kasa");
    EXPECT_EQ(watch.state(request), WriteState::Unknown);
    EXPECT_EQ(watch.unavailableReason(), "") << "watched from the next look on";
    Writer writer(request);
    writer.write("half");
    EXPECT_EQ(watch.state(request), WriteState::Writing);

    // Another request folder: the watch moves there, and what was known goes.
    writer.close();
    const auto moved = dir / "blocek.txt";
    EXPECT_EQ(watch.state(moved), WriteState::Unknown);
    writeFileBytes(moved, "whole");
    EXPECT_EQ(watch.state(moved), WriteState::Finished);
}

// The request folder replaced while the program runs: the watch goes to what the configured
// path names now, and nothing known of the old folder's files carries over to the new one.
TEST(WriteWatch, FollowsTheFolderThePathNamesWhenItIsReplaced) {
    namespace fs = std::filesystem;
    // The request folder is shop/kasa: a folder, or a link to shop/a.
    const struct {
        const char* name;
        bool throughLink;
        void (*replace)(const fs::path& root);
    } cases[] = {
        {"moved away, a new one made in its place", false,
         [](const fs::path& root) {
             fs::rename(root / "shop/kasa", root / "shop/kasa.old");
             fs::create_directory(root / "shop/kasa");
         }},
        {"deleted and made again", false,
         [](const fs::path& root) {
             fs::remove_all(root / "shop/kasa");
             fs::create_directory(root / "shop/kasa");
         }},
        {"its parent moved away and made again", false,
         [](const fs::path& root) {
             fs::rename(root / "shop", root / "shop.old");
             fs::create_directories(root / "shop/kasa");
         }},
        {"the link re-pointed to another folder", true,
         [](const fs::path& root) {
             fs::create_directory(root / "shop/b");
             fs::create_directory_symlink(root / "shop/b", root / "shop/kasa.new");
             fs::rename(root / "shop/kasa.new", root / "shop/kasa"); // as ln -sfn does
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        if (c.throughLink) {
            fs::create_directories(root / "shop/a");
            fs::create_directory_symlink(root / "shop/a", root / "shop/kasa");
        } else {
            fs::create_directories(root / "shop/kasa");
        }
        const auto request = root / "shop/kasa/blocek.txt";
        InotifyWriteWatch watch;
        EXPECT_EQ(watch.state(request), WriteState::Unknown);
        writeFileBytes(request, "first request");
        ASSERT_EQ(watch.state(request), WriteState::Finished) << "the first folder is watched";

        c.replace(root.path());
        // Written into the new folder before the watch could be there: nothing to go by, and
        // certainly not the old folder's "finished".
        Writer early(request);
        ASSERT_TRUE(early.opened());
        early.write("half");
        EXPECT_EQ(watch.state(request), WriteState::Unknown);
        EXPECT_EQ(watch.unavailableReason(), "");

        // From here on the new folder's writers are seen.
        early.write(" and the rest");
        EXPECT_EQ(watch.state(request), WriteState::Writing);
        early.close();
        EXPECT_EQ(watch.state(request), WriteState::Finished);
        const auto next = root / "shop/kasa/next.txt";
        Writer later(next);
        later.write("a new request");
        EXPECT_EQ(watch.state(next), WriteState::Writing);
        later.close();
        EXPECT_EQ(watch.state(next), WriteState::Finished);
    }
}

TEST(WriteWatch, AFolderMovedAwayWithNothingInItsPlaceIsNotWatchedUntilOneIsMade) {
    TempDir dir;
    std::filesystem::create_directory(dir / "kasa");
    const auto request = dir / "kasa" / "blocek.txt";
    InotifyWriteWatch watch;
    EXPECT_EQ(watch.state(request), WriteState::Unknown);
    writeFileBytes(request, "first request");
    EXPECT_EQ(watch.state(request), WriteState::Finished);

    std::filesystem::rename(dir / "kasa", dir / "kasa.old");
    EXPECT_EQ(watch.state(request), WriteState::Unknown);
    EXPECT_NE(watch.unavailableReason().find("cannot be watched"), std::string::npos)
        << "the moved folder is no longer the request folder: " << watch.unavailableReason();
    // Writes in the moved folder no longer count for the path.
    writeFileBytes(dir / "kasa.old" / "blocek.txt", "written there");
    EXPECT_EQ(watch.state(request), WriteState::Unknown);

    std::filesystem::create_directory(dir / "kasa");
    EXPECT_EQ(watch.state(request), WriteState::Unknown);
    EXPECT_EQ(watch.unavailableReason(), "");
    writeFileBytes(request, "second request");
    EXPECT_EQ(watch.state(request), WriteState::Finished);
}

TEST(WriteWatch, AFolderMovedAndMovedBackKeepsItsWatch) {
    TempDir dir;
    std::filesystem::create_directory(dir / "kasa");
    const auto request = dir / "kasa" / "blocek.txt";
    InotifyWriteWatch watch;
    EXPECT_EQ(watch.state(request), WriteState::Unknown);
    Writer writer(request);
    writer.write("half");
    EXPECT_EQ(watch.state(request), WriteState::Writing);

    std::filesystem::rename(dir / "kasa", dir / "kasa.old");
    std::filesystem::rename(dir / "kasa.old", dir / "kasa");
    EXPECT_EQ(watch.state(request), WriteState::Writing) << "still the same folder";
    writer.close();
    EXPECT_EQ(watch.state(request), WriteState::Finished);
}

TEST(WriteWatch, NetworkFileSystemsAreRecognised) {
    // statfs magic numbers from the kernel's magic.h.
    EXPECT_TRUE(isNetworkFileSystem(0x6969));      // NFS
    EXPECT_TRUE(isNetworkFileSystem(0xFF534D42L)); // CIFS
    EXPECT_TRUE(isNetworkFileSystem(0xFE534D42L)); // SMB2
    EXPECT_FALSE(isNetworkFileSystem(0xEF53));     // ext4
    EXPECT_FALSE(isNetworkFileSystem(0x01021994)); // tmpfs
}

} // namespace
