// The real program with special files planted at the paths of its files: a FIFO where the
// result goes, a FIFO or an oversized file where the running request is recorded, a link to a
// file without end where the request comes. Each is refused, the requests go on being taken,
// and SIGTERM still ends the program (an open waiting on a FIFO, or a read without end, would
// hold it for good).
#include "ProgramFixture.h"

#include "common/Digest.h"
#include "fakes/FakeEcr2Terminal.h"
#include "fakes/FakePrintManager.h"
#include "fakes/FakePrsk05Terminal.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr auto patience = std::chrono::seconds(60);

// A figure of the process's memory from /proc/<pid>/status ("VmRSS", "VmHWM": the peak), in
// KiB; 0 when it cannot be read.
std::size_t memoryKiB(int pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoul(line.substr(field.size() + 1));
        }
    }
    return 0;
}

bool isFifo(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

class PlantedFilesInTheProgram : public ProgramFixture {
protected:
    std::filesystem::path request() const { return programDir / "request.txt"; }
    std::filesystem::path result() const { return programDir / "result.json"; }
    std::filesystem::path answer() const { return programDir / "answer.txt"; }
    std::filesystem::path lock() const { return programDir / "Corvane.lck"; }
    std::filesystem::path record() const { return programDir / "running_request.ini"; }

    // A PRSK05 terminal that detects and then approves each purchase; `terminalKeys`, the keys
    // of [terminal] for another one.
    void startProgram(const std::string& terminalKeys = "") {
        terminal.script({{.answer = prskDetect},
                         {.answer = prskDetect},
                         {.answer = prskApproved},
                         {.answer = prskDetect},
                         {.answer = prskApproved}});
        startX();
        startTray();
        prepareProgram(
            "[program]\r\ndebug=1\r\nprnEnable=1\r\nstartTimeout=100\r\n"
            "input_file=" +
            request().string() + "\r\noutput_path=" + result().string() +
            "\r\ninfopath=" + answer().string() + "\r\n[timeouts]\r\nscan=200\r\n[terminal]\r\n" +
            (terminalKeys.empty()
                 ? "type=2\r\nhost=127.0.0.1\r\nport=" + std::to_string(terminal.port()) + "\r\n"
                 : terminalKeys) +
            "control_flag=1\r\n[RB4700]\r\nactive=1\r\nhost=127.0.0.1\r\nport=" +
            std::to_string(printManager.port()) + "\r\n");
        ProgramFixture::startProgram(lumira);
        ASSERT_TRUE(
            eventually([this] { return logHas("Terminál zdetekovaný na IP adrese"); }, patience))
            << "the start-up did not get past the terminal's detection";
    }

    std::size_t purchases() const {
        std::size_t count = 0;
        for (const std::string& frame : terminal.frames()) {
            count += frame.find(withFs("S1234|")) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    bool resultApproved() const {
        return std::filesystem::exists(result()) &&
               readFileBytes(result()).find(R"("accepted":1,"amount":"12.34")") !=
                   std::string::npos;
    }

    // A purchase written by the register reaches the terminal.
    void expectPurchaseTaken(std::size_t purchasesBefore) {
        writeFileBytes(request(), purchaseOf1234);
        EXPECT_TRUE(eventually([&] { return purchases() == purchasesBefore + 1; }, patience))
            << "the request was not taken";
    }
    // The request's tick ended: the request and the lock went.
    void expectRequestEnded() {
        EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(request()); }, patience));
        EXPECT_TRUE(eventually(
            [&] { return !std::filesystem::exists(std::filesystem::symlink_status(lock())); },
            patience));
    }

    // SIGTERM ends the program as it ends it without planted files.
    void expectSigtermEnds() {
        ::kill(lumira.pid(), SIGTERM);
        const auto exitCode = lumira.wait(patience);
        ASSERT_TRUE(exitCode.has_value()) << "did not end; signal " << lumira.terminatingSignal();
        EXPECT_EQ(*exitCode, 0);
        EXPECT_TRUE(logHas("Ukončenie aplikácie"));
    }

    FakePrsk05Terminal terminal;
    FakePrintManager printManager;
};

TEST_F(PlantedFilesInTheProgram, AFifoAtTheResultPathIsRefusedLikeAPlantedLink) {
    ASSERT_EQ(::mkfifo(result().c_str(), 0600), 0);
    startProgram();
    // The detection's own result comes after the detection was logged.
    EXPECT_TRUE(eventually(
        [&] { return logHas("Result file cannot be opened: " + result().string()); }, patience))
        << debugLog();

    // The approved payment whose result cannot be written is put in front of the operator.
    expectPurchaseTaken(0);
    ASSERT_TRUE(answerBox("sledok schv", patience))
        << "no box for the approved payment without a result";
    expectRequestEnded();
    EXPECT_TRUE(isFifo(result())) << "the planted file is left alone";

    // The next request is taken: one the register got wrong is answered.
    writeFileBytes(request(), ecrRequest("XX", ""));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(answer()); }, patience))
        << "the next request was not taken";
    EXPECT_EQ(readFileBytes(answer()).rfind("-2010\r\n", 0), 0u);
    expectSigtermEnds();
}

TEST_F(PlantedFilesInTheProgram, AFifoAtTheRunningRecordIsNoRecord) {
    ASSERT_EQ(::mkfifo(record().c_str(), 0600), 0);
    startProgram();
    expectPurchaseTaken(0);
    expectRequestEnded();
    EXPECT_TRUE(eventually([&] { return resultApproved(); }, patience));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(record())));
    EXPECT_FALSE(std::filesystem::exists(answer()));
    EXPECT_TRUE(visibleWindows("--name", "^Preru").empty()) << "no interrupted request to report";
    EXPECT_TRUE(logHas("Running request file not read: "));
    expectSigtermEnds();
}

TEST_F(PlantedFilesInTheProgram, ARunningRecordLargerThan64KiBIsDamagedAndOwesTheWaitingRequest) {
    // A record that names the request waiting at the start by its identity, and past its 64 KiB
    // only zeros (a sparse file of 4 MiB): it is read no further than its bound, and a record
    // that cannot be read whole may have named a payment cut off by a kill, so the waiting
    // request is answered -2004, not run, and the file is kept aside.
    writeFileBytes(request(), purchaseOf1234);
    const FileInfo info = PosixFiles().stat(request());
    ASSERT_TRUE(info.exists);
    writeFileBytes(record(), "[request]\r\npath=" + request().string() +
                                 "\r\ncreated=" + std::to_string(info.createdMs) + "\r\ndigest=" +
                                 sha256Hex(purchaseOf1234) + "\r\nlock=" + lock().string() +
                                 "\r\nlockTime=2024.12.14 09:05:00\r\ntype=1\r\namount=12.34\r\n");
    ASSERT_EQ(::truncate(record().c_str(), 4 * 1024 * 1024), 0);

    startProgram();
    ASSERT_TRUE(answerBox("^Preru", patience)) << "no box for the damaged record";
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(answer()); }, patience));
    EXPECT_EQ(readFileBytes(answer()).rfind("-2004\r\n", 0), 0u);
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(request()); }, patience));
    EXPECT_EQ(purchases(), 0u) << "run after a damaged record";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(record())));
    bool keptAside = false;
    for (const auto& entry : std::filesystem::directory_iterator(programDir.path())) {
        keptAside = keptAside || entry.path().filename().string().rfind(
                                     "running_request.ini.damaged-", 0) == 0;
    }
    EXPECT_TRUE(keptAside) << "the damaged record was not kept for support";
    EXPECT_TRUE(logHas("larger than 65536 bytes"));

    std::filesystem::remove(answer());
    expectPurchaseTaken(0);
    expectRequestEnded();
    expectSigtermEnds();
}

// A link at the request path to a file of the kernel's that reports a size of 0 and goes on for
// gigabytes (the reader's own page map): refused by the bytes read and logged once, while the
// program's memory stays small; the request written afterwards is charged, and SIGTERM ends the
// program within seconds.
TEST_F(PlantedFilesInTheProgram, ARequestLinkToAFileWithoutEndIsRefusedByTheBytesRead) {
    startProgram();
    const int pid = lumira.pid();
    const std::size_t before = memoryKiB(pid, "VmRSS");
    ASSERT_GT(before, 0u);
    constexpr std::size_t allowedKiB = 300 * 1024;
    const std::string refused = "Request file too large, not taken: " + request().string();
    std::filesystem::create_symlink("/proc/self/pagemap", request());
    bool grew = false;
    EXPECT_TRUE(eventually(
        [&] {
            grew = memoryKiB(pid, "VmRSS") > before + allowedKiB;
            return grew || logHas(refused);
        },
        patience));
    if (grew) {
        ::kill(pid, SIGKILL); // reading without end: it would take the machine's memory
        FAIL() << "the program's memory grew past " << allowedKiB << " KiB";
    }
    std::this_thread::sleep_for(std::chrono::seconds(2)); // ten ticks more
    EXPECT_LT(memoryKiB(pid, "VmHWM"), before + allowedKiB);
    const std::string log = debugLog();
    const std::size_t first = log.find(refused);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(refused, first + 1), std::string::npos) << "logged once";

    std::filesystem::remove(request());
    expectPurchaseTaken(0);
    expectRequestEnded();
    EXPECT_TRUE(eventually([&] { return resultApproved(); }, patience));
    const auto signalled = std::chrono::steady_clock::now();
    expectSigtermEnds();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(20));
}

// A gigabyte at the path of the ECR2 driver's identity file (a sparse file: only zeros): it is
// read within its bound of 64 KiB, as no transaction known. The tray icon comes, and the first
// request runs as on a fresh installation; the file is then the driver's own again.
TEST_F(PlantedFilesInTheProgram, AnEcr2IdentityFileOfAGigabyteIsNoTransactionKnown) {
    const std::filesystem::path identity = programDir / "gp_last_transaction.ini";
    writeFileBytes(identity, "[last]\r\n");
    ASSERT_EQ(::truncate(identity.c_str(), off_t{1} << 30), 0);
    FakeEcr2Terminal ecr2("T1234567");
    const auto started = std::chrono::steady_clock::now();
    startProgram("type=1\r\nterminal_ID=T1234567\r\nhost=127.0.0.1\r\nport=" +
                 std::to_string(ecr2.port()) + "\r\n");
    EXPECT_TRUE(awaitTrayIcon(patience).has_value()) << "no tray icon";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(logHas("Last GP transaction not read: "));

    writeFileBytes(request(), purchaseOf1234);
    EXPECT_TRUE(eventually([&] { return resultApproved(); }, patience)) << "no approval";
    expectRequestEnded();
    EXPECT_LT(std::filesystem::file_size(identity), 1024u) << "not the driver's own again";
    expectSigtermEnds();
}

} // namespace
