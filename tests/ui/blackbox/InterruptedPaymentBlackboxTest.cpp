// The program killed while a payment is on the terminal, then started again: the payment must
// never reach the terminal a second time. Both terminal drivers, the real program, SIGKILL.
#include "ProgramFixture.h"

#include "fakes/FakeEcr2Terminal.h"
#include "fakes/FakePrintManager.h"
#include "fakes/FakePrsk05Terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace {

constexpr auto patience = std::chrono::seconds(60);

// A print-language receipt of 12.34 paid by card (payment means 2, [RB4700] currency_2).
const std::string printDocument = "\x1b"
                                  "bPOLOZKA 1        12.34\r\n\x1bP212.34\r\n^I123^k\r\n\x1b"
                                  "e";
const std::string paidByCard = "currency_2=1\r\n";

class InterruptedPaymentTest : public ProgramFixture {
protected:
    std::filesystem::path request() const { return programDir / "request.txt"; }
    std::filesystem::path result() const { return programDir / "result.json"; }
    std::filesystem::path answer() const { return programDir / "answer.txt"; }
    std::filesystem::path lock() const { return programDir / "Corvane.lck"; }
    bool recordLeft() const { return std::filesystem::exists(programDir / "running_request.ini"); }

    // `timeouts` and `printManagerKeys`: further lines of [timeouts] and [RB4700].
    void startWith(int terminalType, std::uint16_t terminalPort, const std::string& timeouts = "",
                   const std::string& printManagerKeys = "") {
        startX();
        startTray();
        prepareProgram("[program]\r\ndebug=1\r\nprnEnable=1\r\nstartTimeout=100\r\n"
                       "input_file=" +
                       request().string() + "\r\noutput_path=" + result().string() +
                       "\r\ninfopath=" + answer().string() + "\r\n[timeouts]\r\nscan=200\r\n" +
                       timeouts + "[terminal]\r\ntype=" + std::to_string(terminalType) +
                       "\r\nhost=127.0.0.1\r\nport=" + std::to_string(terminalPort) +
                       "\r\ncontrol_flag=1\r\n[RB4700]\r\nactive=1\r\nhost=127.0.0.1\r\nport=" +
                       std::to_string(printManager.port()) + "\r\n" + printManagerKeys);
        startProgram(lumira);
        ASSERT_TRUE(
            eventually([this] { return logHas("Terminál zdetekovaný na IP adrese"); }, patience));
    }

    // SIGKILL, then a start in the same folder. `afterKill` lets the terminal go on meanwhile
    // (its held answer then meets a closed connection).
    void killAndRestart(const std::function<void()>& afterKill) {
        ::kill(lumira.pid(), SIGKILL);
        lumira.wait(patience);
        ASSERT_EQ(lumira.terminatingSignal(), SIGKILL);
        afterKill();
        startProgram(lumira, "lumira-restarted.out");
    }

    bool boxShown() const { return !visibleWindows("--name", "^Preru").empty(); }

    // The paid document's frame has come to the print manager (its hand-over has begun).
    bool documentReachedPrintManager() const {
        const auto frames = printManager.frames();
        return std::any_of(frames.begin(), frames.end(), [](const std::string& frame) {
            return frame.find("POLOZKA") != std::string::npos;
        });
    }

    bool resultHas(const std::string& part) const {
        return std::filesystem::exists(result()) &&
               readFileBytes(result()).find(part) != std::string::npos;
    }

    FakePrintManager printManager;
};

// The frames of purchases (type 1 in ECR2, class 'S' amount field in PRSK05) among `frames`.
template <typename Predicate>
std::size_t countFrames(const std::vector<std::string>& frames, Predicate isPurchase) {
    return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), isPurchase));
}

TEST_F(InterruptedPaymentTest, Prsk05PurchaseCutOffByAKillIsAnsweredNotChargedAgain) {
    FakePrsk05Terminal terminal;
    // Start-up detection; the request's detection; the purchase, whose answer the terminal holds.
    terminal.script({{.answer = prskDetect},
                     {.answer = prskDetect},
                     {.answer = prskApproved, .hold = true},
                     {.answer = prskDetect}});
    const auto isPurchase = [](const std::string& frame) {
        return frame.find(withFs("S1234|")) != std::string::npos;
    };
    startWith(2, terminal.port());

    writeFileBytes(request(), purchaseOf1234);
    ASSERT_TRUE(
        eventually([&] { return countFrames(terminal.frames(), isPurchase) == 1; }, patience))
        << "the purchase did not reach the terminal";
    ASSERT_TRUE(std::filesystem::exists(lock()));
    killAndRestart([&] { terminal.release(); });
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(answer()); }, patience))
        << "no answer after the restart";

    EXPECT_EQ(readFileBytes(answer()).rfind("-2004\r\nNONE\r\nNONE\r\n", 0), 0u)
        << readFileBytes(answer());
    EXPECT_TRUE(resultHas(R"("errorCode":-2004,)")) << readFileBytes(result());
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(request()); }, patience));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(lock()); }, patience));
    EXPECT_TRUE(eventually([&] { return !recordLeft(); }, patience));
    EXPECT_TRUE(eventually([&] { return !visibleWindows("--name", "^Preru").empty(); }, patience))
        << "no warning box for the operator";
    std::this_thread::sleep_for(std::chrono::seconds(15));
    EXPECT_EQ(countFrames(terminal.frames(), isPurchase), 1u) << "charged a second time";
    EXPECT_TRUE(logHas("Interrupted request found at start, not run again"));
    EXPECT_TRUE(lumira.running());
}

TEST_F(InterruptedPaymentTest, Ecr2PurchaseCutOffByAKillIsAnsweredWithTheBookedApproval) {
    FakeEcr2Terminal terminal("T1234567");
    // Start-up detection and the request's detection (an ENQ each), then the purchase: the
    // terminal books it and holds the answer.
    terminal.script({{}, {}, {.hold = true}});
    const auto isPurchase = [](const std::string& frame) {
        return frame.find("TRANS\\1\\12.34\\") != std::string::npos;
    };
    startWith(1, terminal.port());

    writeFileBytes(request(), purchaseOf1234);
    ASSERT_TRUE(
        eventually([&] { return countFrames(terminal.frames(), isPurchase) == 1; }, patience))
        << "the purchase did not reach the terminal";
    ASSERT_TRUE(std::filesystem::exists(lock()));
    killAndRestart([&] { terminal.release(); });

    ASSERT_TRUE(eventually([&] { return resultHas(R"("accepted":1,"amount":"12.34")"); }, patience))
        << "the booked approval was not written";
    EXPECT_EQ(terminal.queries(), 1);
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(request()); }, patience));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(lock()); }, patience));
    EXPECT_TRUE(eventually([&] { return !recordLeft(); }, patience));
    EXPECT_FALSE(std::filesystem::exists(answer())) << "no error answer for an approval";
    std::this_thread::sleep_for(std::chrono::seconds(15));
    EXPECT_EQ(countFrames(terminal.frames(), isPurchase), 1u) << "charged a second time";
    EXPECT_TRUE(lumira.running());
}

TEST_F(InterruptedPaymentTest, ARequestWrittenWhileTheProgramWasDownRunsAfterTheRestart) {
    FakePrsk05Terminal terminal;
    terminal.script({{.answer = prskDetect},
                     {.answer = prskDetect},
                     {.answer = prskDetect},
                     {.answer = prskApproved}});
    startWith(2, terminal.port());
    ASSERT_TRUE(terminal.waitUntilClosed(30'000));

    killAndRestart([&] { writeFileBytes(request(), purchaseOf1234); });

    ASSERT_TRUE(eventually([&] { return resultHas(R"("accepted":1,"amount":"12.34")"); }, patience))
        << "the request did not run";
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(request()); }, patience));
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(lock()); }, patience));
    EXPECT_TRUE(eventually([&] { return !recordLeft(); }, patience));
    EXPECT_FALSE(std::filesystem::exists(answer()));
    EXPECT_TRUE(lumira.running());
}

// With [RB4700] releaseFile the request is deleted before the terminal is asked: after a kill
// the register cannot be answered, but the operator learns what the terminal reports.
TEST_F(InterruptedPaymentTest, Ecr2PaymentOfAReleasedRequestIsShownNotAnswered) {
    FakeEcr2Terminal terminal("T1234567");
    terminal.script({{}, {}, {.hold = true}});
    const auto isPurchase = [](const std::string& frame) {
        return frame.find("TRANS\\1\\12.34\\") != std::string::npos;
    };
    startWith(1, terminal.port(), "", "releaseFile=1\r\n");

    writeFileBytes(request(), purchaseOf1234);
    ASSERT_TRUE(
        eventually([&] { return countFrames(terminal.frames(), isPurchase) == 1; }, patience))
        << "the purchase did not reach the terminal";
    EXPECT_FALSE(std::filesystem::exists(request())) << "not released before the terminal";
    killAndRestart([&] {
        terminal.release();
        std::filesystem::remove(result());
    });

    ASSERT_TRUE(eventually([&] { return boxShown(); }, patience))
        << "no warning box for the operator";
    EXPECT_EQ(terminal.queries(), 1) << "the box comes after the terminal's report";
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(lock()); }, patience));
    EXPECT_TRUE(eventually([&] { return !recordLeft(); }, patience));
    EXPECT_FALSE(std::filesystem::exists(answer())) << "an answer for a vanished request";
    EXPECT_FALSE(resultHas("12.34")) << "a result for a vanished request";
    EXPECT_EQ(countFrames(terminal.frames(), isPurchase), 1u) << "charged a second time";
    EXPECT_TRUE(lumira.running());
}

// A paid document cut off before its hand-over is printed by the restart, once, with its slip.
TEST_F(InterruptedPaymentTest, Ecr2DocumentCutOffBeforeItsHandOverIsPrintedOnceAtTheRestart) {
    FakeEcr2Terminal terminal("T1234567");
    terminal.script({{}, {}, {.hold = true}});
    std::filesystem::create_directories(programDir / "RB_INFO");
    printManager.writeStatusFiles(
        {.folder = programDir / "RB_INFO", .files = {{"info.txt", "0\r\nstatus\r\n"}}});
    startWith(1, terminal.port(), "", paidByCard);

    writeFileBytes(request(), printDocument);
    ASSERT_TRUE(eventually(
        [&] {
            const auto frames = terminal.frames();
            return frames.size() == 1 && frames[0].find("TRANS\\1\\12.34\\") != std::string::npos;
        },
        patience))
        << "the purchase did not reach the terminal";
    ASSERT_EQ(printManager.documents().size(), 0u);
    killAndRestart([&] { terminal.release(); });

    ASSERT_TRUE(printManager.waitForDocuments(1, 60'000)) << "the paid document was not printed";
    EXPECT_TRUE(eventually([&] { return boxShown(); }, patience));
    EXPECT_EQ(terminal.queries(), 1);
    EXPECT_TRUE(resultHas(R"("accepted":1,"amount":"12.34")")) << readFileBytes(result());
    EXPECT_TRUE(eventually(
        [&] {
            return std::filesystem::exists(answer()) &&
                   readFileBytes(answer()) == "0\r\nstatus\r\n";
        },
        patience))
        << "the print manager's answer did not reach the register";
    EXPECT_TRUE(eventually([&] { return !recordLeft(); }, patience));
    EXPECT_FALSE(std::filesystem::exists(request()));
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const std::vector<std::string> documents = printManager.documents();
    ASSERT_EQ(documents.size(), 1u) << "printed more than once";
    EXPECT_EQ(documents[0].rfind("\x1b"
                                 "bPOLOZKA 1",
                                 0),
              0u);
    // The approved customer slip inside the document's frame.
    EXPECT_NE(documents[0].find("TID: T1234567"), std::string::npos) << "without the card slip";
    EXPECT_NE(documents[0].find("SCHVALENE"), std::string::npos) << "without the card slip";
    EXPECT_TRUE(lumira.running());
}

// Killed while the print manager had the paid document: the restart does not print it again and
// the operator is told to check the print manager.
TEST_F(InterruptedPaymentTest, Ecr2DocumentWhoseHandOverHadBegunIsNotPrintedAgain) {
    FakeEcr2Terminal terminal("T1234567");
    // No status files: the hand-over waits for them until the kill.
    startWith(1, terminal.port(), "info=60000\r\n", paidByCard);

    writeFileBytes(request(), printDocument);
    ASSERT_TRUE(eventually([&] { return documentReachedPrintManager(); }, patience))
        << "the document did not reach the print manager";
    killAndRestart([] {});

    ASSERT_TRUE(eventually([&] { return boxShown(); }, patience))
        << "no warning box for the operator";
    EXPECT_TRUE(eventually([&] { return !recordLeft(); }, patience));
    EXPECT_FALSE(std::filesystem::exists(request()));
    EXPECT_TRUE(resultHas(R"("accepted":1,"amount":"12.34")")) << "the approval was overwritten";
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(printManager.documents().size(), 1u) << "printed a second time";
    EXPECT_EQ(terminal.queries(), 0);
    EXPECT_TRUE(lumira.running());
}

// PRSK05 killed while the print manager had the paid document: the restart's own terminal
// detection reads a transaction too, and its result must not replace the approval that the
// register has not collected yet.
TEST_F(InterruptedPaymentTest, Prsk05ApprovalWhoseHandOverHadBegunOutlivesTheRestartsDetection) {
    FakePrsk05Terminal terminal;
    // Start-up detection, the request's detection, the purchase; after the kill, the restart's
    // detection.
    terminal.script({{.answer = prskDetect},
                     {.answer = prskDetect},
                     {.answer = prskApproved},
                     {.answer = prskDetect}});
    // No status files: the hand-over waits for them until the kill.
    startWith(2, terminal.port(), "info=60000\r\n", paidByCard);

    writeFileBytes(request(), printDocument);
    ASSERT_TRUE(eventually([&] { return documentReachedPrintManager(); }, patience))
        << "the document did not reach the print manager";
    ASSERT_TRUE(resultHas(R"("accepted":1,"amount":"12.34")")) << readFileBytes(result());
    killAndRestart([] {});

    ASSERT_TRUE(eventually([&] { return boxShown(); }, patience))
        << "no warning box for the operator";
    EXPECT_TRUE(eventually([&] { return !recordLeft(); }, patience));
    EXPECT_FALSE(std::filesystem::exists(request()));
    EXPECT_EQ(terminal.frames().size(), 4u) << "the restart's detection did not run";
    EXPECT_TRUE(resultHas(R"("accepted":1,"amount":"12.34")"))
        << "the approval was overwritten: " << readFileBytes(result());
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(printManager.documents().size(), 1u) << "printed a second time";
    EXPECT_TRUE(lumira.running());
}

} // namespace
