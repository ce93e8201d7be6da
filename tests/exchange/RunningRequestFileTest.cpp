// The on-disk record of the request running on the terminal: stored whole and owner-only, read
// back exactly, a file of ours that is no whole record is damaged, anything foreign is no record,
// and it goes when its scope ends.
#include "exchange/RunningRequestFile.h"

#include "support/BoundedChild.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

const RunningRequest sample{"/shop/kasa/blocek.txt",
                            {1734163500123, std::string(64, 'a')},
                            "/shop/kasa/Corvane.lck",
                            "2024.12.14 09:05:00",
                            1,
                            12.34};

class RunningRequestFileTest : public ::testing::Test {
protected:
    std::filesystem::path statePath() const { return dir / "running_request.ini"; }
    TempDir dir;
    RunningRequestFile file{dir.path()};
};

TEST_F(RunningRequestFileTest, StoredOwnerOnlyAndReadBackExactly) {
    ::umask(022);
    file.store(sample);

    ASSERT_EQ(file.path(), statePath());
    struct stat info {};
    ASSERT_EQ(::lstat(statePath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(file.load(), sample);
    // Only the file itself is left in the folder: no temporary copy.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    file.remove();
    EXPECT_FALSE(std::filesystem::exists(statePath()));
    EXPECT_FALSE(file.load().has_value());
    file.remove(); // nothing left to remove is no error
}

TEST_F(RunningRequestFileTest, IncompleteOrDamagedFilesAreNoRecord) {
    const std::string whole = "[request]\r\npath=/shop/blocek.txt\r\ncreated=1734163500123\r\n"
                              "digest=" +
                              std::string(64, 'b') +
                              "\r\nlock=/shop/Corvane.lck\r\nlockTime=2024.12.14 09:05:00\r\n"
                              "type=1\r\namount=12.34\r\n";
    ASSERT_TRUE(RunningRequestFile(dir.path()).load() == std::nullopt);
    writeFileBytes(statePath(), whole);
    ASSERT_TRUE(file.load().has_value()) << "the complete text is a record";

    const struct {
        const char* name;
        std::string from, to;
    } damage[] = {
        {"a write cut off before the last key", "type=1\r\namount=12.34\r\n", "type=1\r\n"},
        {"an empty file", whole, ""},
        {"a short digest", "digest=" + std::string(64, 'b'), "digest=bbbb"},
        {"a creation time that is no number", "created=1734163500123", "created=17x"},
        {"an amount that is no number", "amount=12.34", "amount=12,34"},
        {"no request path", "path=/shop/blocek.txt", "path="},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.name);
        std::string text = whole;
        text.replace(text.find(d.from), d.from.size(), d.to);
        writeFileBytes(statePath(), text);
        const RecordFound found = file.read();
        EXPECT_FALSE(found.record.has_value());
        EXPECT_TRUE(found.damaged) << "a file of ours that is no whole record";
    }
    std::filesystem::remove(statePath());
    EXPECT_FALSE(file.read().damaged) << "no file is nothing cut off";
}

// The document's marks decide at the next start whether a paid document is printed, and the
// mark of an answer still owed whether a request back after a while is answered: they are read
// back as stored, an older record without them has none, and a mark that is neither 0 nor 1 was
// never written by us.
TEST_F(RunningRequestFileTest, TheDocumentMarksAreKept) {
    for (const bool handOverBegun : {false, true}) {
        RunningRequest marked = sample;
        marked.document = true;
        marked.answered = true;
        marked.handOverBegun = handOverBegun;
        marked.answerOwed = !handOverBegun;
        marked.folder = FolderIdentity{(std::uint64_t{259} << 32) | 3, 1234567890123};
        file.store(marked);
        EXPECT_EQ(file.load(), marked);
    }

    const std::string older = "[request]\r\npath=/shop/blocek.txt\r\ncreated=1734163500123\r\n"
                              "digest=" +
                              std::string(64, 'b') +
                              "\r\nlock=/shop/Corvane.lck\r\nlockTime=2024.12.14 09:05:00\r\n"
                              "type=1\r\namount=12.34\r\n";
    writeFileBytes(statePath(), older);
    const std::optional<RunningRequest> read = file.load();
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->document);
    EXPECT_FALSE(read->answered);
    EXPECT_FALSE(read->handOverBegun);
    EXPECT_FALSE(read->answerOwed) << "an older record of a request that was run owes nothing";
    EXPECT_FALSE(read->folder.has_value()) << "an older record does not know its folder";

    writeFileBytes(statePath(), older + "document=1\r\nhandOver=yes\r\n");
    EXPECT_FALSE(file.load().has_value());
}

// The terminal's transactions known when the request went out (ECR2) are kept as stored: none
// known at all is kept too, and differs from a record that keeps nothing (an older one, or
// PRSK05's). A value we never wrote keeps nothing, and the record stands.
TEST_F(RunningRequestFileTest, TheTransactionsKnownWhenTheRequestWentOutAreKept) {
    const KnownTransactions cases[] = {
        {},
        {"20250115100101", {{"20250115100101", "000101"}}},
        {"20250115100102",
         {{"20250115100101", "000101"}, {"20250115100102", ""}, {"a\r\n\\b=", "x y"}}},
    };
    for (const KnownTransactions& known : cases) {
        RunningRequest record = sample;
        record.known = known;
        file.store(record);
        EXPECT_EQ(file.load(), record);
    }
    file.store(sample);
    ASSERT_TRUE(file.load().has_value());
    EXPECT_FALSE(file.load()->known.has_value());

    RunningRequest record = sample;
    record.known = cases[1];
    file.store(record);
    const std::string stored = readFileBytes(statePath());
    const struct {
        const char* name;
        std::string from, to;
    } damage[] = {
        {"a time that is none", "knownNewest=20250115100101", "knownNewest=2025011510010x"},
        {"an identity that is not hexadecimal", "knownIds=", "knownIds=zz"},
        {"no identities", "\r\nknownIds=", "\r\nother="},
    };
    for (const auto& d : damage) {
        SCOPED_TRACE(d.name);
        std::string text = stored;
        ASSERT_NE(text.find(d.from), std::string::npos);
        text.replace(text.find(d.from), d.from.size(), d.to);
        writeFileBytes(statePath(), text);
        const std::optional<RunningRequest> read = file.load();
        ASSERT_TRUE(read.has_value());
        EXPECT_FALSE(read->known.has_value());
        EXPECT_EQ(read->amount, sample.amount);
    }
}

TEST_F(RunningRequestFileTest, StoreReplacesALeftoverFileAndNeverWritesThroughALink) {
    // A record of an earlier run with a key this one does not write.
    writeFileBytes(statePath(), "[request]\r\nextra=1\r\npath=/old\r\n");
    file.store(sample);
    EXPECT_EQ(readFileBytes(statePath()).find("extra"), std::string::npos);
    EXPECT_EQ(file.load(), sample);

    // A link planted at the path: the link goes, its target stays as it was.
    TempDir elsewhere;
    const auto target = elsewhere / "precious.txt";
    writeFileBytes(target, "keep me");
    std::filesystem::remove(statePath());
    std::filesystem::create_symlink(target, statePath());
    file.store(sample);
    EXPECT_EQ(readFileBytes(target), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(statePath()));
    EXPECT_EQ(file.load(), sample);
}

// A record is replaced in one step: whoever reads it meanwhile (the next start, after a kill at
// that moment) finds the record before or the one after, never none and never a mix.
TEST_F(RunningRequestFileTest, AStoreReplacesTheRecordInOneStep) {
    RunningRequest later = sample;
    later.answered = true;
    later.document = true;
    file.store(sample);
    std::atomic<bool> storing{true};
    int torn = 0;
    int reads = 0;
    std::thread reader([&] {
        while (storing) {
            const std::optional<RunningRequest> seen = file.load();
            ++reads;
            if (!seen || (*seen != sample && *seen != later)) {
                ++torn;
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        file.store(i % 2 == 0 ? later : sample);
    }
    storing = false;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_FALSE(std::filesystem::exists(statePath().string() + ".new")) << "a draft left behind";
}

// The complete record of `sample`'s keys, as a run of the program writes it.
std::string wholeRecord() {
    return "[request]\r\npath=/shop/blocek.txt\r\ncreated=1734163500123\r\ndigest=" +
           std::string(64, 'b') +
           "\r\nlock=/shop/Corvane.lck\r\nlockTime=2024.12.14 09:05:00\r\ntype=1\r\n"
           "amount=12.34\r\n";
}

TEST_F(RunningRequestFileTest, ASpecialFileOrALinkAtThePathIsNoRecordAndNeverWaitedOn) {
    TempDir elsewhere;
    writeFileBytes(elsewhere / "record.ini", wholeRecord());
    const struct {
        const char* name;
        std::function<void()> plant;
    } kinds[] = {
        {"a FIFO",
         [&] {
             ASSERT_EQ(::mkfifo(statePath().c_str(), 0600), 0);
         }},
        {"a link to a complete record",
         [&] {
             std::filesystem::create_symlink(elsewhere / "record.ini", statePath());
         }},
        {"a link to a device",
         [&] {
             std::filesystem::create_symlink("/dev/zero", statePath());
         }},
        {"a folder",
         [&] {
             std::filesystem::create_directory(statePath());
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.plant();
        const auto outcome = inChildWithin(std::chrono::seconds(10), [&] {
            const RecordFound found = file.read();
            return found.record ? std::string("a record")
                                : (found.damaged ? "a damaged record" : "no record");
        });
        EXPECT_EQ(outcome, "no record");
        std::filesystem::remove(statePath());
    }
    EXPECT_EQ(readFileBytes(elsewhere / "record.ini"), wholeRecord());
}

TEST_F(RunningRequestFileTest, ARecordLargerThan64KiBIsIncomplete) {
    // Padded by a comment line to the bound and one byte past it.
    for (const std::size_t size : {std::size_t{65536}, std::size_t{65537}}) {
        SCOPED_TRACE(size);
        const std::string record = wholeRecord();
        const std::size_t padding = size - record.size() - 3; // ';' and CR LF
        writeFileBytes(statePath(), record + ";" + std::string(padding, 'x') + "\r\n");
        ASSERT_EQ(std::filesystem::file_size(statePath()), size);
        EXPECT_EQ(file.load().has_value(), size == 65536);
        EXPECT_EQ(file.read().damaged, size != 65536);
    }
}

TEST_F(RunningRequestFileTest, RemovedWhenItsScopeEndsAlsoByAnException) {
    {
        const RunningRequestFile::RemovalAtEnd ends(file);
        file.store(sample);
        ASSERT_TRUE(std::filesystem::exists(statePath()));
    }
    EXPECT_FALSE(std::filesystem::exists(statePath()));

    try {
        const RunningRequestFile::RemovalAtEnd ends(file);
        file.store(sample);
        throw std::runtime_error("the terminal broke off");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(std::filesystem::exists(statePath()));
}

} // namespace
