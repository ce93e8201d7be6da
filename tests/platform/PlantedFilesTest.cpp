// Our own files (results, answers, the lock, status files, settings and state files) are
// regular files: a FIFO, a device or a folder found at such a path is refused at once, never
// waited on, never read without end, never written into; a link there is never followed (a
// settings file's excepted). First the one opener all of them use, then the writers and readers
// built on it. Each call that could wait runs in a child with a time bound, so a call that does
// wait fails instead of hanging the suite.
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/OwnFile.h"
#include "support/BoundedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::chrono::seconds bound{10};

// The kinds of thing that can stand at one of our paths instead of a regular file.
struct Planted {
    const char* name;
    std::function<void(const TempDir&, const std::filesystem::path&)> make;
};

const std::vector<Planted>& plantedKinds() {
    static const std::vector<Planted> kinds = {
        {"a FIFO",
         [](const TempDir&, const auto& at) {
             ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
         }},
        {"a folder",
         [](const TempDir&, const auto& at) {
             std::filesystem::create_directory(at);
         }},
        {"a link to a file",
         [](const TempDir& dir, const auto& at) {
             std::filesystem::create_symlink(dir / "victim", at);
         }},
        {"a link to nothing",
         [](const TempDir& dir, const auto& at) {
             std::filesystem::create_symlink(dir / "nowhere", at);
         }},
        {"a link to a device",
         [](const TempDir&, const auto& at) {
             std::filesystem::create_symlink("/dev/zero", at);
         }},
    };
    return kinds;
}

// A FIFO with both its ends held open by the test: every open of it succeeds at once, so only
// the check of what was opened can refuse it.
class HeldFifo {
public:
    explicit HeldFifo(const std::filesystem::path& path) {
        if (::mkfifo(path.c_str(), 0600) == 0) {
            fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        }
    }
    ~HeldFifo() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldFifo(const HeldFifo&) = delete;
    HeldFifo& operator=(const HeldFifo&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    // Whatever was written into it.
    std::string received() const {
        std::string bytes;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }

private:
    int fd_ = -1;
};

const char* purposeName(OpenFor purpose) {
    switch (purpose) {
    case OpenFor::Reading:
        return "reading";
    case OpenFor::Writing:
        return "writing";
    case OpenFor::Appending:
        return "appending";
    }
    return "?";
}

TEST(OwnFile, AnythingButARegularFileIsRefusedAtOnceForEveryPurpose) {
    for (const OpenFor purpose : {OpenFor::Reading, OpenFor::Writing, OpenFor::Appending}) {
        for (const Planted& kind : plantedKinds()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + purposeName(purpose));
            TempDir dir;
            writeFileBytes(dir / "victim", "keep");
            const auto path = dir / "state";
            kind.make(dir, path);
            const auto outcome = inChildWithin(bound, [&] {
                std::string error;
                const FileDescriptor file = openOwnFile(path, purpose, error);
                return file.isOpen() ? std::string("opened") : "refused: " + error;
            });
            ASSERT_TRUE(outcome.has_value()) << "waited";
            EXPECT_EQ(outcome->rfind("refused: ", 0), 0u) << *outcome;
            EXPECT_NE(outcome->find(path.string()), std::string::npos) << "names the path";
            EXPECT_EQ(readFileBytes(dir / "victim"), "keep");
            EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
        }
        SCOPED_TRACE(std::string("a FIFO with both ends open, ") + purposeName(purpose));
        TempDir dir;
        const HeldFifo fifo(dir / "state");
        ASSERT_TRUE(fifo.isOpen());
        std::string error;
        EXPECT_FALSE(openOwnFile(dir / "state", purpose, error).isOpen());
        EXPECT_EQ(error, "not a regular file: " + (dir / "state").string());
        EXPECT_EQ(fifo.received(), "");
    }
}

TEST(OwnFile, AFollowedLinkMustNameARegularFile) {
    TempDir dir;
    writeFileBytes(dir / "shared.ini", "[a]\r\n");
    const HeldFifo fifo(dir / "fifo");
    ASSERT_TRUE(fifo.isOpen());
    std::filesystem::create_symlink(dir / "shared.ini", dir / "to-file");
    std::filesystem::create_symlink("/dev/zero", dir / "to-device");
    std::filesystem::create_symlink(dir / "fifo", dir / "to-fifo");
    std::filesystem::create_symlink(dir.path(), dir / "to-folder");
    std::string error;
    EXPECT_TRUE(openOwnFile(dir / "to-file", OpenFor::Reading, error, 0, AtLink::Follow).isOpen());
    for (const char* link : {"to-device", "to-fifo", "to-folder"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(openOwnFile(dir / link, OpenFor::Reading, error, 0, AtLink::Follow).isOpen());
        EXPECT_EQ(error, "not a regular file: " + (dir / link).string());
    }
}

TEST(OwnFile, WritingEmptiesAppendingKeepsAndANewFileGetsItsMode) {
    TempDir dir;
    ::umask(022);
    std::string error;
    for (const auto& [purpose, expected] :
         {std::pair{OpenFor::Writing, std::string("new")}, {OpenFor::Appending, "old text|new"}}) {
        SCOPED_TRACE(purposeName(purpose));
        writeFileBytes(dir / "file", "old text|");
        FileDescriptor file = openOwnFile(dir / "file", purpose, error);
        ASSERT_TRUE(file.isOpen()) << error;
        ASSERT_EQ(::write(file.get(), "new", 3), 3);
        EXPECT_TRUE(file.close());
        EXPECT_EQ(readFileBytes(dir / "file"), expected);
    }
    ASSERT_TRUE(openOwnFile(dir / "secret", OpenFor::Writing, error, 0600).isOpen()) << error;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "secret").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(OwnFile, AReadIsBoundedAndTellsAMissingFileFromARefusedOne) {
    TempDir dir;
    std::string bytes;
    std::string error;
    writeFileBytes(dir / "record", std::string(100, 'r'));
    EXPECT_EQ(readOwnFile(dir / "record", bytes, error, 100), OwnFileRead::Read);
    EXPECT_EQ(bytes, std::string(100, 'r'));
    EXPECT_EQ(readOwnFile(dir / "record", bytes, error, 99), OwnFileRead::TooLarge);
    EXPECT_EQ(bytes, "") << "nothing of a file that is too large is kept";
    EXPECT_EQ(readOwnFile(dir / "record", bytes, error), OwnFileRead::Read) << "no bound";
    EXPECT_EQ(bytes.size(), 100u);

    EXPECT_EQ(readOwnFile(dir / "missing", bytes, error), OwnFileRead::Missing);
    EXPECT_EQ(readOwnFile(dir / "record" / "inside", bytes, error), OwnFileRead::Missing);
    // A link to nothing is a refused link, unless links are followed: then it is no file.
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_EQ(readOwnFile(dir / "dangling", bytes, error), OwnFileRead::Refused);
    EXPECT_EQ(readOwnFile(dir / "dangling", bytes, error, 0, AtLink::Follow), OwnFileRead::Missing);
}

const char* readName(BoundedRead read) {
    switch (read) {
    case BoundedRead::Read:
        return "read";
    case BoundedRead::TooLarge:
        return "too large";
    case BoundedRead::Failed:
        return "failed";
    }
    return "?";
}

// A whole read of a file from outside (the request through its held descriptor, a file a link
// names through readOwnFile) ends at its bound by the bytes it read, whatever the file's status
// says: a file of the kernel's reports a size of 0. A file of exactly the bound is read whole;
// one byte more is too large, and nothing of it is kept.
TEST(PlantedFiles, AWholeReadStopsAtItsBoundByTheBytesRead) {
    TempDir dir;
    constexpr std::size_t bound100 = 100;
    writeFileBytes(dir / "exact", std::string(bound100, 'r'));
    writeFileBytes(dir / "longer", std::string(bound100 + 1, 'r'));
    std::filesystem::create_symlink("/proc/self/maps", dir / "maps");       // some KiB
    std::filesystem::create_symlink("/proc/self/pagemap", dir / "pagemap"); // gigabytes
    struct Case {
        const char* name;
        std::size_t maxBytes;
        std::string expected; // what was read, and how many bytes were kept
    };
    const std::vector<Case> cases = {
        {"exact", bound100, "read 100"},
        {"longer", bound100, "too large 0"},
        {"maps", bound100, "too large 0"},
        {"pagemap", 1024 * 1024, "too large 0"},
    };
    using Reader = std::function<std::string(const std::filesystem::path&, std::size_t)>;
    const std::vector<std::pair<const char*, Reader>> readers = {
        {"held",
         [](const std::filesystem::path& path, std::size_t maxBytes) {
             PosixFiles files;
             std::string error;
             const HeldFile held = files.openHeld(path, error);
             if (!held.isOpen()) {
                 return "not opened: " + error;
             }
             std::string bytes;
             const BoundedRead read = files.readAll(held, bytes, maxBytes);
             return readName(read) + (" " + std::to_string(bytes.size()));
         }},
        {"readOwnFile",
         [](const std::filesystem::path& path, std::size_t maxBytes) {
             std::string bytes;
             std::string error;
             switch (readOwnFile(path, bytes, error, maxBytes, AtLink::Follow)) {
             case OwnFileRead::Read:
                 return "read " + std::to_string(bytes.size());
             case OwnFileRead::TooLarge:
                 return "too large " + std::to_string(bytes.size());
             case OwnFileRead::Missing:
             case OwnFileRead::Refused:
                 break;
             }
             return "not read: " + error;
         }},
    };
    for (const auto& [readerName, reader] : readers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(readerName) + ", " + c.name);
            const auto outcome = inChildWithin(
                bound, [&, &reader = reader] { return reader(dir / c.name, c.maxBytes); });
            ASSERT_TRUE(outcome.has_value()) << "still reading";
            EXPECT_EQ(*outcome, c.expected);
        }
    }
}

TEST(PlantedFiles, WritersOfOurFilesNeverWaitOnNorWriteIntoAFifo) {
    const std::vector<std::pair<const char*, bool (Files::*)(const std::filesystem::path&,
                                                             const std::string&, std::string&)>>
        writers = {{"writeFile", &Files::writeFile}, {"appendFile", &Files::appendFile}};
    for (const auto& [writerName, write] : writers) {
        for (const bool otherEndOpen : {false, true}) {
            SCOPED_TRACE(std::string(writerName) + (otherEndOpen ? ", the other end open" : ""));
            TempDir dir;
            const auto path = dir / "out.json";
            std::optional<HeldFifo> held;
            if (otherEndOpen) {
                held.emplace(path);
                ASSERT_TRUE(held->isOpen());
            } else {
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            }
            PosixFiles files;
            const auto outcome = inChildWithin(bound, [&] {
                std::string error;
                return (files.*write)(path, "{}", error) ? std::string("written") : "refused";
            });
            EXPECT_EQ(outcome, "refused");
            if (held) {
                EXPECT_EQ(held->received(), "");
            }
        }
    }
}

TEST(PlantedFiles, ACopyMoveRefusesAFifoAtItsTemporaryName) {
    TempDir dir;
    writeFileBytes(dir / "status.bin", "answer");
    auto temp = dir / "info.txt";
    temp += ".lumira-tmp";
    ASSERT_EQ(::mkfifo(temp.c_str(), 0600), 0);
    PosixFiles files;
    files.setForceCopyMove(true);
    const auto outcome = inChildWithin(bound, [&] {
        std::string error;
        return files.moveRegular(dir / "status.bin", dir / "info.txt", error) ? std::string("moved")
                                                                              : "refused";
    });
    EXPECT_EQ(outcome, "refused");
    EXPECT_EQ(readFileBytes(dir / "status.bin"), "answer") << "the source stays where it was";
    EXPECT_FALSE(std::filesystem::exists(dir / "info.txt"));
}

TEST(PlantedFiles, ASettingsFileMustBeARegularFile) {
    // A settings file may be a link (to the shop's shared copy), but what it names must be a
    // regular file.
    for (const Planted& kind : plantedKinds()) {
        if (std::string(kind.name) == "a link to a file" ||
            std::string(kind.name) == "a link to nothing") {
            continue;
        }
        SCOPED_TRACE(kind.name);
        TempDir dir;
        const auto path = dir / "config_pay.ini";
        kind.make(dir, path);
        const auto outcome = inChildWithin(bound, [&] {
            try {
                const IniFile ini(path);
                return std::string("read");
            } catch (const IniFileError& error) {
                return std::string("refused: ") + error.what();
            }
        });
        if (!outcome) {
            ADD_FAILURE() << "still reading after " << bound.count() << " s";
            continue;
        }
        EXPECT_EQ(outcome->rfind("refused: ", 0), 0u) << *outcome;
        EXPECT_NE(outcome->find(path.string()), std::string::npos) << "names the file";
    }
}

// The replaced file's draft, planted as a hard link to another file where the program cannot
// remove it (a folder it may not write): opened in place, that file would be emptied and its
// mode changed. The program runs as another user than the planter here (root would remove it).
TEST(OwnFile, AReplacementNeverWritesADraftItDidNotCreate) {
    TempDir dir;
    const uid_t user = 65534; // nobody
    const auto folder = dir / "program";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    writeFileBytes(folder / "victim", "keep");
    ASSERT_EQ(::chown((folder / "victim").c_str(), user, user), 0);
    ASSERT_EQ(::chmod((folder / "victim").c_str(), 0644), 0);
    ASSERT_EQ(::link((folder / "victim").c_str(), (folder / "state.new").c_str()), 0);

    const auto outcome = inChildWithin(bound, [&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) {
            return std::string("no user");
        }
        std::string error;
        return replaceOwnFile(folder / "state", "new", 0600, error) ? std::string("replaced")
                                                                    : "failed: " + error;
    });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->rfind("failed: ", 0), 0u) << *outcome;
    EXPECT_EQ(readFileBytes(folder / "victim"), "keep");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "victim").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// A settings file read as the program's own state (no link followed) is saved the same way: a
// link planted at its path after it was read is replaced, never written through; and so is a
// FIFO found there when the next changes are committed, never waited on.
TEST(PlantedFiles, ASettingsFileIsSavedWithoutFollowingOrWaitingOnWhatWasPlanted) {
    TempDir dir;
    const auto path = dir / "state.ini";
    writeFileBytes(dir / "victim", "keep");
    IniFile own(path, IniFile::Access::OwnerOnly, {.followLinks = false});
    std::filesystem::create_symlink(dir / "victim", path);
    own.writeString("a", "k", "v");
    own.commit();
    EXPECT_EQ(readFileBytes(dir / "victim"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(readFileBytes(path), "[a]\r\nk=v\r\n");

    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    own.writeString("a", "k", "w");
    const auto outcome = inChildWithin(bound, [&] {
        try {
            own.commit();
            return std::string("committed");
        } catch (const IniFileError& error) {
            return std::string("refused: ") + error.what();
        }
    });
    ASSERT_TRUE(outcome.has_value()) << "waited on the FIFO";
    EXPECT_EQ(*outcome, "committed");
    EXPECT_EQ(readFileBytes(path), "[a]\r\nk=w\r\n");
}

TEST(PlantedFiles, ALongSettingsFileIsReadWhole) {
    TempDir dir;
    std::string text = "[program]\r\n";
    while (text.size() < 200 * 1024) {
        text += "; a long comment of the installer's, kept as it is\r\n";
    }
    text += "[terminal]\r\ntype=2\r\n";
    writeFileBytes(dir / "config_pay.ini", text);
    EXPECT_EQ(IniFile(dir / "config_pay.ini").readInteger("terminal", "type", 0), 2);
}

} // namespace
