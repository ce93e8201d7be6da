/*
 * Runs PosixFiles against real files, links, FIFOs and folders, each test in its own TempDir. A
 * file is held through openHeld, then probed for other writers and read through that hold;
 * removing, moving and writing go by path. After a link is refused, the tests check that its
 * target is still there. The lease probe and forced copy switches are set on the test's own
 * PosixFiles.
 */
#include "platform/Files.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Files, LeaseProbeSeesAnotherOpenDescriptor) {
    TempDir dir;
    const auto path = dir / "request.txt";
    writeFileBytes(path, "abc");
    PosixFiles files;
    std::string error;
    {
        std::ofstream writer(path, std::ios::app); // a writer that has not closed yet
        HeldFile held = files.openHeld(path, error);
        ASSERT_TRUE(held.isOpen()) << error;
        EXPECT_EQ(files.writerState(held), WriterState::StillOpen);
        EXPECT_EQ(files.writerState(path), WriterState::StillOpen);
    }
    // The block's end closed both the writer and the first hold. Both matter: the writer would
    // keep the state at StillOpen, and a live first hold would make this second one fail.
    HeldFile held = files.openHeld(path, error);
    ASSERT_TRUE(held.isOpen()) << error;
    EXPECT_EQ(files.writerState(held), WriterState::Idle);
    std::string bytes;
    ASSERT_EQ(files.readAll(held, bytes, 1024), BoundedRead::Read);
    EXPECT_EQ(bytes, "abc");

    files.setLeaseProbeEnabled(false);
    EXPECT_EQ(files.writerState(held), WriterState::Unknown);
}

TEST(Files, OnlyRegularFilesAreHeld) {
    TempDir dir;
    PosixFiles files;
    std::string error;
    // Nothing opens the other end of this FIFO, so a plain blocking open for reading would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_FALSE(files.openHeld(dir / "fifo", error).isOpen());
    EXPECT_FALSE(files.openHeld(dir / "folder", error).isOpen());
    EXPECT_FALSE(files.openHeld(dir / "missing", error).isOpen());

    writeFileBytes(dir / "locked", "x");
    HeldFile first = files.openHeld(dir / "locked", error);
    ASSERT_TRUE(first.isOpen());
    // Both holds come from one process, so the lock must conflict between descriptors; a classic
    // fcntl record lock belongs to the process and would let the second hold through.
    EXPECT_FALSE(files.openHeld(dir / "locked", error).isOpen()) << "the lock is exclusive";
}

TEST(Files, RemoveAndMoveTouchOnlyRegularFiles) {
    TempDir dir;
    PosixFiles files;
    std::string error;
    writeFileBytes(dir / "real", "data");
    std::filesystem::create_symlink(dir / "real", dir / "link");
    EXPECT_FALSE(files.removeRegular(dir / "link", error));
    EXPECT_TRUE(std::filesystem::exists(dir / "real"));
    EXPECT_TRUE(files.removeRegular(dir / "missing", error)) << "missing counts as removed";
    EXPECT_FALSE(files.moveRegular(dir / "link", dir / "moved", error));
    // exists() follows links and "real" is still there, so a link renamed to "moved" would be
    // noticed here.
    EXPECT_FALSE(std::filesystem::exists(dir / "moved"));

    EXPECT_TRUE(files.moveRegular(dir / "real", dir / "moved", error)) << error;
    EXPECT_EQ(readFileBytes(dir / "moved"), "data");
    EXPECT_FALSE(std::filesystem::exists(dir / "real"));
}

TEST(Files, RemovePlantedTakesOnlyTheLinkOrSpecialFile) {
    TempDir dir;
    PosixFiles files;
    std::string error;
    writeFileBytes(dir / "target", "keep");
    std::filesystem::create_symlink(dir / "target", dir / "link");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(files.removePlanted(dir / "link", error)) << error;
    EXPECT_TRUE(files.removePlanted(dir / "dangling", error)) << error;
    EXPECT_TRUE(files.removePlanted(dir / "fifo", error)) << error;
    // is_symlink() looks at the entry itself. exists() would be false for "dangling" even if the
    // link had stayed.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "dangling"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "fifo")));
    EXPECT_EQ(readFileBytes(dir / "target"), "keep");

    // A regular file, a folder, nothing: left as they are.
    EXPECT_TRUE(files.removePlanted(dir / "target", error));
    EXPECT_TRUE(files.removePlanted(dir / "folder", error));
    EXPECT_TRUE(files.removePlanted(dir / "missing", error));
    // The true results above do not mean the path is free: the file and the folder still stand
    // there.
    EXPECT_EQ(readFileBytes(dir / "target"), "keep");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
}

TEST(Files, CopyMoveReplacesTheTargetAndRemovesTheSource) {
    TempDir dir;
    PosixFiles files;
    // Both paths share a folder, where a rename would do, so the copy has to be forced.
    files.setForceCopyMove(true);
    std::string error;
    writeFileBytes(dir / "status.bin", std::string("\x01\x00\x02", 3));
    // 16 bytes against the source's 3: overwriting without truncating would leave 13 old bytes
    // behind.
    writeFileBytes(dir / "old.bin", "older and longer");
    ASSERT_TRUE(files.moveRegular(dir / "status.bin", dir / "old.bin", error)) << error;
    EXPECT_EQ(readFileBytes(dir / "old.bin"), std::string("\x01\x00\x02", 3));
    EXPECT_FALSE(std::filesystem::exists(dir / "status.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "old.bin.lumira-tmp"));
}

TEST(Files, WriteFileDoesNotFollowALink) {
    TempDir dir;
    PosixFiles files;
    std::string error;
    writeFileBytes(dir / "victim", "keep");
    std::filesystem::create_symlink(dir / "victim", dir / "answer.txt");
    EXPECT_FALSE(files.writeFile(dir / "answer.txt", "x", error));
    EXPECT_EQ(readFileBytes(dir / "victim"), "keep");

    ASSERT_TRUE(files.writeFile(dir / "new.txt", "x", error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new.txt").c_str(), &st), 0);
    // Group and other write bits are ignored on both sides: 0664 reduces to 0644 and passes, 0600
    // does not.
    EXPECT_EQ(st.st_mode & 0777 & ~0022u, 0644u & ~0022u);
}

} // namespace
