// The request exchange as a shop runs it: the program runs as another user than the cash register
// (here: the register is this test, as root or whoever runs the suite; the program runs as an
// unprivileged user), so the program cannot ask the kernel whether the register still has the
// request open. A request the register is still writing must never be taken.
#include "ProgramFixture.h"

#include "fakes/FakePrintManager.h"
#include "fakes/FakePrsk05Terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto patience = std::chrono::seconds(60);

const std::string detect = withFs("0|DT9876543|t2024-12-14T09:05:10|I17");
const std::string approved =
    withFs("0|I1234|A654321|c1234|PY|TSchv\xc3\xa1len\xc3\xa9|DT9876543|t2024-12-14T09:05:30");

// A print-language purchase of 12.34 with its variable symbol, as the register writes it.
std::string document(const std::string& symbol) {
    return "\x1b"
           "bPOLOZKA 1        12.34\r\n\x1b"
           "P212.34\r\n^I" +
           symbol + "^k\r\n\x1b" + "e";
}

std::size_t count(const std::vector<std::string>& texts, const std::string& part) {
    std::size_t found = 0;
    for (const std::string& text : texts) {
        found += text.find(part) != std::string::npos ? 1 : 0;
    }
    return found;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

const std::string settleLine = "a request there is taken once it stayed unchanged for 2 s.";

class RequestWriterTest : public ProgramFixture {
protected:
    // The program's user: unprivileged, not this test's.
    static constexpr uid_t nobodyUid = 65534;
    static constexpr gid_t nobodyGid = 65534;

    void prepare() {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "starting the program as another user needs root";
        }
        terminal.script({{.answer = detect}});
        prepareProgram("[program]\r\ndebug=1\r\nprnEnable=1\r\nstartTimeout=100\r\ninput_file=" +
                       request.string() + "\r\noutput_path=" + (programDir / "out.json").string() +
                       "\r\ninfopath=" + (programDir / "answer.txt").string() +
                       "\r\n[timeouts]\r\nscan=200\r\n[terminal]\r\ntype=2\r\nhost=127.0.0.1\r\n"
                       "port=" +
                       std::to_string(terminal.port()) +
                       "\r\ncontrol_flag=1\r\n[RB4700]\r\nactive=1\r\ncurrency_2=1\r\n"
                       "host=127.0.0.1\r\nport=" +
                       std::to_string(printManager.port()) + "\r\n");
        // The print manager leaves its status files in RB_INFO after each document.
        const auto statusFolder = programDir / "RB_INFO";
        std::filesystem::create_directory(statusFolder);
        printManager.writeStatusFiles({statusFolder, {{"info.txt", "OK 12.34\r\n"}}});
        // The program's folders belong to its user (the files in them stay readable to all);
        // the register and the print manager (this test) write there as root.
        for (const auto& folder : {programDir.path(), runtimeDir.path(), statusFolder}) {
            ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
        }
    }
    bool skippedOrFailed() const { return IsSkipped() || HasFatalFailure(); }
    void startAsUser(const std::string& logName = "lumira.out") {
        auto env = environment();
        env["HOME"] = programDir.path().string();
        lumira.start({findProgram("setpriv"), "--reuid=" + std::to_string(uid),
                      "--regid=" + std::to_string(gid), "--clear-groups", "--",
                      (programDir / "lumira").string()},
                     env, programDir.path(), runtimeDir / logName);
    }
    // The start-up detection logs the terminal as found before it asks for its identity: only
    // once that answer went out may a test script the next exchanges (script() replaces what
    // is left).
    bool detected() const {
        return logHas("Terminál zdetekovaný na IP adrese 127.0.0.1: ") && terminal.waitUntilDone(0);
    }
    std::size_t purchases() const { return count(terminal.frames(), withFs("S1234|")); }
    std::size_t purchasesWith(const std::string& symbol) const {
        return count(terminal.frames(), withFs("|s" + symbol + "|"));
    }
    std::size_t receipts() const { return count(printManager.documents(), "POLOZKA 1"); }
    bool requestGone() const { return !std::filesystem::exists(request); }

    // Writes `document` as a register that keeps the file open for `pause` after the amount
    // line; true when nothing was taken meanwhile.
    bool writeWithPause(const std::string& bytes, std::chrono::milliseconds pause) {
        const std::size_t cut = bytes.find("^I");
        const std::size_t before = purchases();
        const int fd = ::open(request.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), cut), static_cast<ssize_t>(cut));
        std::this_thread::sleep_for(pause);
        const bool untouched = purchases() == before && std::filesystem::exists(request);
        const std::string rest = bytes.substr(cut);
        EXPECT_EQ(::write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
        ::close(fd);
        return untouched;
    }

    // Whether the program's inotify instance watches `folder` (as /proc tells it).
    bool watching(const std::filesystem::path& folder) const {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) {
            return false;
        }
        std::ostringstream watch;
        watch << " ino:" << std::hex << info.st_ino << ' ';
        std::error_code error;
        const auto fdinfo =
            std::filesystem::path("/proc") / std::to_string(lumira.pid()) / "fdinfo";
        for (const auto& entry : std::filesystem::directory_iterator(fdinfo, error)) {
            std::istringstream lines(readFileBytes(entry.path()));
            for (std::string line; std::getline(lines, line);) {
                if (line.starts_with("inotify wd:") &&
                    (line + ' ').find(watch.str()) != std::string::npos) {
                    return true;
                }
            }
        }
        return false;
    }

    uid_t uid = nobodyUid;
    gid_t gid = nobodyGid;
    FakePrsk05Terminal terminal;
    FakePrintManager printManager;
    std::filesystem::path request = programDir / "blocek.txt";
};

TEST_F(RequestWriterTest, ARequestIsTakenWholeHoweverLongItsWriterPauses) {
    prepare();
    if (skippedOrFailed()) {
        return;
    }
    startX();
    startTray();
    startAsUser();
    ASSERT_TRUE(eventually([this] { return detected(); }, patience)) << "did not start";

    const struct {
        std::chrono::milliseconds pause;
        std::string symbol;
    } cases[] = {{std::chrono::milliseconds(600), "123"}, {std::chrono::milliseconds(1500), "124"}};
    std::size_t done = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        terminal.script({{.answer = detect}, {.answer = approved}});
        EXPECT_TRUE(writeWithPause(document(c.symbol), c.pause))
            << "taken while the register was writing it";
        ASSERT_TRUE(eventually([this] { return requestGone(); }, patience)) << "not taken";
        ++done;
        EXPECT_TRUE(eventually([&] { return receipts() == done; }, patience));
        EXPECT_EQ(purchases(), done) << "exactly one purchase per request";
        EXPECT_EQ(purchasesWith(c.symbol), 1u);
        EXPECT_EQ(receipts(), done) << "exactly one receipt per request";
    }

    // A request renamed into place.
    terminal.script({{.answer = detect}, {.answer = approved}});
    writeFileBytes(programDir / "blocek.tmp", document("125"));
    std::filesystem::rename(programDir / "blocek.tmp", request);
    ASSERT_TRUE(eventually([this] { return requestGone(); }, patience)) << "not taken";
    EXPECT_EQ(purchasesWith("125"), 1u);
    // The kernel's watch decided each time: the slower fallback was never needed.
    EXPECT_EQ(occurrences(debugLog(), settleLine), 0u);
    EXPECT_TRUE(lumira.running());
}

TEST_F(RequestWriterTest, ARequestThereBeforeTheStartIsTaken) {
    prepare();
    if (skippedOrFailed()) {
        return;
    }
    writeFileBytes(request, document("321"));
    terminal.script({{.answer = detect}, {.answer = detect}, {.answer = approved}});
    startX();
    startTray();
    startAsUser();
    ASSERT_TRUE(eventually([this] { return requestGone(); }, patience))
        << "not taken\n"
        << debugLog() << readFileBytes(runtimeDir / "lumira.out");
    EXPECT_TRUE(eventually([this] { return receipts() == 1; }, patience));
    EXPECT_EQ(purchasesWith("321"), 1u);
    EXPECT_EQ(purchases(), 1u);
    // Neither the watch nor the lease probe can tell: the slower rule, said once.
    EXPECT_EQ(occurrences(debugLog(), settleLine), 1u);
}

// The request folder replaced while the program runs (mv kasa kasa.old; mkdir kasa): the watch
// goes to the new folder, so a register that pauses longer than the fallback's 2 s with the
// request open is still waited for.
TEST_F(RequestWriterTest, AfterTheRequestFolderIsReplacedAPausingWriterIsTakenOnceWhole) {
    const auto folder = programDir / "kasa";
    request = folder / "blocek.txt";
    prepare();
    if (skippedOrFailed()) {
        return;
    }
    const auto makeFolder = [this, &folder] {
        std::filesystem::create_directory(folder);
        return ::chown(folder.c_str(), uid, gid) == 0;
    };
    ASSERT_TRUE(makeFolder());
    startX();
    startTray();
    startAsUser();
    ASSERT_TRUE(eventually([this] { return detected(); }, patience)) << "did not start";
    ASSERT_TRUE(eventually([&] { return watching(folder); }, patience)) << "never watched";

    std::filesystem::rename(folder, programDir / "kasa.old");
    ASSERT_TRUE(makeFolder());
    EXPECT_TRUE(eventually([&] { return watching(folder); }, std::chrono::seconds(5)))
        << "the new request folder is not watched";
    // Answers for a second payment too: a request taken twice would be charged twice.
    terminal.script(
        {{.answer = detect}, {.answer = approved}, {.answer = detect}, {.answer = approved}});
    EXPECT_TRUE(writeWithPause(document("123"), std::chrono::milliseconds(3000)))
        << "taken while the register was writing it";
    ASSERT_TRUE(eventually([this] { return requestGone(); }, patience)) << "not taken";
    EXPECT_TRUE(eventually([this] { return receipts() == 1; }, patience));
    EXPECT_EQ(purchases(), 1u) << "exactly one purchase";
    EXPECT_EQ(purchasesWith("123"), 1u);
    EXPECT_EQ(receipts(), 1u) << "exactly one receipt";
    EXPECT_EQ(count(printManager.documents(), "^I123^k"), 1u) << "the whole document";
    EXPECT_EQ(occurrences(debugLog(), settleLine), 0u) << "the watch decided, not the fallback";
    EXPECT_TRUE(lumira.running());
}

// The program's user has no inotify instance left (the kernel's per-user limit is taken by a
// process of the same user): the folder cannot be watched, and only the fallback protects.
TEST_F(RequestWriterTest, WithoutTheWatchAPausingWriterIsNotTakenEarly) {
    // A user of this test alone, so that no other test's program loses its watch.
    uid = gid = static_cast<uid_t>(40000 + ::getpid() % 20000);
    prepare();
    if (skippedOrFailed()) {
        return;
    }
    const int limit = std::stoi(readFileBytes("/proc/sys/fs/inotify/max_user_instances"));
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t hog = ::fork();
    ASSERT_GE(hog, 0);
    if (hog == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            ::_exit(1);
        }
        int instances = 0;
        while (::inotify_init1(IN_CLOEXEC) >= 0) {
            ++instances;
        }
        // The user is new: all its instances are ours (else the file limit stopped us).
        (void)!::write(ready[1], instances == limit ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    struct Reap {
        pid_t pid;
        ~Reap() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reap{hog};
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    if (answer != 'y') {
        GTEST_SKIP() << "the per-user inotify limit could not be reached here";
    }

    startX();
    startTray();
    startAsUser();
    ASSERT_TRUE(eventually([this] { return detected(); }, patience)) << "did not start";
    terminal.script({{.answer = detect}, {.answer = approved}});
    EXPECT_TRUE(writeWithPause(document("123"), std::chrono::milliseconds(1500)))
        << "taken while the register was writing it";
    ASSERT_TRUE(eventually([this] { return requestGone(); }, patience)) << "not taken";
    EXPECT_TRUE(eventually([this] { return receipts() == 1; }, patience)) << debugLog();
    EXPECT_EQ(purchases(), 1u);
    EXPECT_EQ(purchasesWith("123"), 1u);
    EXPECT_TRUE(logHas("inotify is not available"));
    EXPECT_EQ(occurrences(debugLog(), settleLine), 1u);
}

// A request the program cannot delete after running it, in the two set-ups a shop may have: the
// request path is a link the shop set up, or the request folder is sticky and belongs to another
// user (the register's file there is not the program's to delete). A clean end and a start
// afterwards must not charge it again.
class UndeletableRequestTest : public RequestWriterTest {
protected:
    void expectChargedOnceAcrossARestart(bool link) {
        const auto shop = programDir / (link ? "shop" : "kasa");
        request = link ? programDir / "blocek.txt" : shop / "blocek.txt";
        const auto written = shop / "blocek.txt";
        prepare();
        if (skippedOrFailed()) {
            return;
        }
        std::filesystem::create_directory(shop);
        if (link) {
            std::filesystem::create_symlink(written, request);
        } else {
            ASSERT_EQ(::chmod(shop.c_str(), 01777), 0); // this test's (root's), sticky
        }
        startX();
        startTray();
        startAsUser();
        ASSERT_TRUE(eventually([this] { return detected(); }, patience)) << "did not start";

        terminal.script({{.answer = detect}, {.answer = approved}});
        writeFileBytes(written, document("123"));
        ASSERT_TRUE(eventually([this] { return receipts() == 1; }, patience)) << debugLog();
        ASSERT_TRUE(eventually([this] { return logHas("File cannot be deleted: "); }, patience))
            << "the request was deleted after all";
        ASSERT_TRUE(std::filesystem::exists(written));

        ::kill(lumira.pid(), SIGTERM);
        ASSERT_TRUE(lumira.wait(patience).has_value()) << "SIGTERM did not end the program";
        // The start-up's detection, and what a second charge would need.
        terminal.script({{.answer = detect}, {.answer = detect}, {.answer = approved}});
        startAsUser("lumira-restarted.out");
        ASSERT_TRUE(
            eventually([this] { return occurrences(debugLog(), "l zdetekovan") >= 2; }, patience))
            << "did not start again";
        std::this_thread::sleep_for(std::chrono::seconds(15));
        EXPECT_EQ(purchases(), 1u) << "charged again after the restart";
        EXPECT_EQ(receipts(), 1u);
        EXPECT_TRUE(lumira.running());
    }
};

TEST_F(UndeletableRequestTest, ALinkAtTheRequestPathIsNotChargedAgainAfterARestart) {
    expectChargedOnceAcrossARestart(true);
}

TEST_F(UndeletableRequestTest, ARequestInAStickyFolderIsNotChargedAgainAfterARestart) {
    expectChargedOnceAcrossARestart(false);
}

} // namespace
