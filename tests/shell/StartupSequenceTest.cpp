/*
 * Steps the program's start sequence by hand, one timer tick at a time, and checks the state it
 * leaves in the timers, the tray, the log and the message boxes. The first tick only sets the
 * start timeout; the next one checks the printer, connects to the terminal, has a driver detect it
 * and arms the poller. A failed check opens a retry box, where Yes repeats the sequence in 2 s and
 * No lets it go on. Most tests replace the drivers with recorders, while those about the result
 * file talk to a fake PRSK05 terminal. The sequence and the poller share the hub's operation lock,
 * so a tick that finds it taken has to come again later.
 */
#include "shell/StartupSequence.h"

#include "exchange/RunningRequestFile.h"
#include "fakes/FakePrsk05Terminal.h"
#include "fakes/LoopbackServer.h"
#include "hub/HubFixture.h"
#include "hub/OperationGuard.h"
#include "hub/RecordingDrivers.h"
#include "shared/CodePage.h"
#include "support/ScriptedMessageBox.h"
#include "support/ShellTimers.h"
#include "support/TrayRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The two captions tell the printer's retry box from the terminal's, as both can appear in one run
// of the sequence.
const QString printerCaption = QStringLiteral("Chyba detekcie tlačiarne alebo tlačového manažéra");
const QString terminalCaption = QStringLiteral("Chyba detekcie platobného terminálu.");

// Log lines and balloon texts are compared as Windows-1250 bytes, while the literals in this file
// are UTF-8.
std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

// The record of a purchase that a killed run had sent to the terminal.
RunningRequest cutOffPurchase() {
    return {"/shop/kasa/blocek.txt",
            {1734163500123, std::string(64, 'a')},
            "/shop/kasa/Corvane.lck",
            "2024.12.14 09:05:00",
            1,
            12.34};
}

// The PRSK05 terminal's answer about its last transaction (an older one); fields separated by FS
// (0x1C).
const std::string lastTransactionAnswer = "0\x1c"
                                          "DT9876543\x1c"
                                          "t2024-12-14T09:05:10\x1c"
                                          "I17";

// The hub does not exist until start() or makeHub() runs, so the lambdas below reach it through
// the fixture when they are called and not when poll and sequence are built. The timers are
// declared first because poll and sequence are constructed with them.
class StartupSequenceTest : public HubFixture {
protected:
    // A hub with [program] keys, a terminal of `type` at `port` and further sections, with
    // recording drivers.
    TDM& start(const std::string& program, int type, int port, const std::string& more = "") {
        // The keys in `program` land in the [program] section because they come before [terminal],
        // and each needs its own line end, or the next header would run into it. `more` follows
        // the last [terminal] key, so it has to open its own section.
        TDM& dm = makeHub("[program]\ndebug=1\n" + program + "[terminal]\nhost=127.0.0.1\nport=" +
                          std::to_string(port) + "\ntype=" + std::to_string(type) + "\n" + more);
        // The recorders are installed into the hub just made, so this has to follow makeHub and be
        // repeated for each new hub.
        drivers = installRecordingDrivers(dm);
        return dm;
    }
    // The two ticks that bring the sequence to its real start.
    void runToStart(TDM& dm) {
        sequence.TimerStartTimer(&dm);
        sequence.TimerStartTimer(&dm);
    }

    // A port where nobody listens: the server is gone once it has told its port.
    static int closedPort() {
        return LoopbackServer([](LoopbackConnection&) {}).port();
    }

    ShellTimers startTimer;
    ShellTimers pollTimer;
    PollControl poll{pollTimer, [this] { return hub->config().prnEnable; },
                     [this] {
                         // The hub is tested first because poll exists before any hub does;
                         // without a hub nothing can be busy.
                         return hub && hub->operations().busy();
                     }};
    int printerChecks = 0;
    bool printerAnswer = true;
    // The callback stands in for the printer check. Its expectation on the lock runs at each check
    // in each test, so a sequence that checked the printer without holding the guard would fail
    // all over this file.
    StartupSequence sequence{startTimer, poll, [this] {
                                 ++printerChecks;
                                 EXPECT_TRUE(hub->operations().busy()); // the check holds it
                                 return printerAnswer;
                             }};
    RecordingDrivers drivers{};
    TrayRecorder tray;
    // A box with nothing queued is answered No, so a test that queues no answer ends the retries
    // at the first box.
    ScriptedMessageBox boxes{IDNO};
};

TEST_F(StartupSequenceTest, FirstTickOnlyWaitsForTheStartTimeout) {
    TDM& dm = start("startTimeout=5000\n", 2, closedPort());
    sequence.TimerStartTimer(&dm);

    // The tick re-arms its own timer with startTimeout, here 5000 ms, and does nothing else: no
    // printer check, no poller, no detection, no box.
    EXPECT_TRUE(startTimer.enabled);
    EXPECT_EQ(startTimer.interval, 5000);
    EXPECT_EQ(printerChecks, 0);
    EXPECT_FALSE(pollTimer.enabled);
    EXPECT_TRUE(drivers.csob->calls.empty());
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(StartupSequenceTest, APollIntervalOfZeroOrLessArmsThePollerAt500Ms) {
    LoopbackServer terminal([](LoopbackConnection& c) { c.receiveUntilClosed(); }, 2);
    TDM& dm = start("showNotify=0\n", 2, terminal.port(), "[timeouts]\nscan=0\n");
    runToStart(dm);
    EXPECT_TRUE(pollTimer.enabled);
    EXPECT_EQ(pollTimer.interval, 500) << "a 0 ms timer would fire without pause";

    // The main window's re-arm after a terminal search takes the same way.
    for (const int scan : {-20, 0, 1}) {
        // -20 and 0 are no intervals and give 500; 1 is the smallest value taken as it is.
        dm.config().scan = scan;
        poll.setPollInterval(dm.config().scan);
        EXPECT_EQ(pollTimer.interval, scan > 0 ? scan : 500) << scan;
    }
    EXPECT_EQ(occurrences(log(), "[timeouts] scan=0 is not a poll interval; 500 ms is used."), 1u);
    // Three unusable values have passed by now, 0 at the start and then -20 and 0 in the loop, yet
    // the log holds the one line written for the first.
    EXPECT_EQ(occurrences(log(), "is not a poll interval"), 1u) << "logged once";
}

TEST_F(StartupSequenceTest, DetectedTerminalArmsThePollerAndShowsTheForcedBalloon) {
    // The server accepts the link and reads without ever answering. That is enough, because the
    // recording driver gives the detection's answer itself.
    LoopbackServer terminal([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    // showNotify is off, and the balloon expected below must come all the same.
    TDM& dm = start("showNotify=0\n", 2, terminal.port(), "[timeouts]\nscan=750\n");
    runToStart(dm);

    EXPECT_EQ(printerChecks, 1);
    EXPECT_TRUE(pollTimer.enabled);
    EXPECT_EQ(pollTimer.interval, 750);
    EXPECT_EQ(drivers.csob->calls, std::vector<std::string>{"detect()"});
    EXPECT_FALSE(startTimer.enabled);
    EXPECT_EQ(tray.images, std::vector<int>{TRAY_IDLE});
    const std::string line =
        ansi("Terminál zdetekovaný na IP adrese 127.0.0.1: ") + std::to_string(terminal.port());
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].title, ansi("Platobný terminál "));
    EXPECT_EQ(tray.balloons[0].text, line);
    EXPECT_EQ(occurrences(log(), line), 1u);
    EXPECT_TRUE(boxes.shown().empty());
    // The guard taken for the start must be free again at its end, or the poller's ticks would
    // find the hub busy and take nothing.
    EXPECT_FALSE(hub->operations().busy());
}

// The PRSK05 detection reads the terminal's last transaction and writes it as the result. A
// request from the last run that is not handled yet may still have its own answer in that file,
// or be owed one: the detection then leaves the file to it.
TEST_F(StartupSequenceTest, TheDetectionLeavesTheResultToACutOffRequestFromTheLastRun) {
    const RunningRequest cutOff = cutOffPurchase();
    // Differs from cutOff in answerOwed alone. Stored under doneFileName, that flag decides the
    // case: with it the detection must keep off the result file, without it the request counts as
    // handled and the file is written.
    RunningRequest owed = cutOff;
    owed.answerOwed = true;
    const struct {
        const char* name;
        const char* record; // file name beside the program, or none
        RunningRequest stored;
        bool written;
    } cases[] = {
        {"no record", nullptr, cutOff, true},
        {"a running record", RunningRequestFile::fileName, cutOff, false},
        {"a request out of reach whose answer is owed", RunningRequestFile::doneFileName, owed,
         false},
        {"a request that was run and not deleted", RunningRequestFile::doneFileName, cutOff, true},
    };
    const std::filesystem::path result = dir / "result.json";
    // A text the detection would not write itself, so any change of the file shows that it wrote
    // its result there.
    const std::string payments = "the payment's own result";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrsk05Terminal terminal;
        terminal.script({{.answer = lastTransactionAnswer}});
        TDM& dm = makeHub("[program]\ndebug=1\nshowNotify=0\noutput_path=" + result.string() +
                          "\n[terminal]\nhost=127.0.0.1\nport=" + std::to_string(terminal.port()) +
                          "\ntype=2\n");
        // Both records are removed because the directory is shared by the cases, and a record left
        // by the case before would decide this one.
        std::filesystem::remove(dir / RunningRequestFile::fileName);
        std::filesystem::remove(dir / RunningRequestFile::doneFileName);
        if (c.record != nullptr) {
            RunningRequestFile(dir.path(), systemFiles(), c.record).store(c.stored);
        }
        writeFileBytes(result, payments);
        // The sequence object outlives a case. Put back to its first start, it spends the first of
        // the two ticks on waiting again, as runToStart expects.
        sequence.firstStart = true;
        runToStart(dm);

        ASSERT_TRUE(terminal.waitUntilDone());
        // One frame proves that the terminal was really asked. Without this check a detection that
        // did not happen would look the same as one that left the file alone.
        EXPECT_EQ(terminal.frames().size(), 1u) << "not detected";
        EXPECT_TRUE(boxes.shown().empty());
        const std::string text = readFileBytes(result);
        EXPECT_EQ(text != payments, c.written) << text;
    }
}

// The first detection fails. While its retry box waits, the poller gives the register an answer:
// that of the cut-off request (the record goes, its answer is in the result file), or that of a
// new request it ran. Neither the retried detection nor one after a further retry may replace
// that answer with the terminal's older transaction.
TEST_F(StartupSequenceTest, ARetriedDetectionLeavesTheResultToTheRequestAnsweredMeanwhile) {
    const struct {
        const char* name;
        bool cutOff;
    } cases[] = {{"the cut-off request answered", true}, {"a new request answered", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrsk05Terminal terminal;
        // The first two answers break off in the middle, so two detections fail; the third answer
        // is whole. That makes three frames in all.
        terminal.script({{.answer = lastTransactionAnswer, .closeMidAnswer = true},
                         {.answer = lastTransactionAnswer, .closeMidAnswer = true},
                         {.answer = lastTransactionAnswer}});
        const std::filesystem::path result = dir / "result.json";
        TDM& dm = makeHub("[program]\ndebug=1\nshowNotify=0\noutput_path=" + result.string() +
                          "\n[terminal]\nhost=127.0.0.1\nport=" +
                          std::to_string(terminal.port()) + "\ntype=2\n");
        const RunningRequestFile record(dir.path());
        if (c.cutOff) {
            record.store(cutOffPurchase());
        }
        writeFileBytes(result, "the last run's result");
        std::string answered;
        int retryBoxes = 0;
        // Runs while a box is open. The caption is tested first, so the detection's own warning is
        // not counted; the answer is written in the first retry box, and the second one passes
        // with retryBoxes at 2.
        boxes.whileShown = [&](const ShownBox& box) {
            if (box.caption != terminalCaption || ++retryBoxes > 1) {
                return;
            }
            // The poller's answer, written as it writes every answer.
            record.remove();
            dm.result.transType = ttPurchase;
            dm.result.acceptSts = 0;
            dm.result.amount = 7.77;
            ASSERT_TRUE(dm.writeResultJson());
            // Taken right after the write, so that the file can be compared byte for byte once
            // both retries are over.
            answered = readFileBytes(result);
        };
        // The list of shown boxes grows over both cases, so the count below starts from here: a
        // warning and a retry question for each of the two failures make 4.
        const std::size_t boxesBefore = boxes.shown().size();
        boxes.queue(IDOK);  // the detection's warning
        boxes.queue(IDYES); // retry
        boxes.queue(IDOK);  // the retried detection's warning
        boxes.queue(IDYES); // retry again
        runToStart(dm);
        // Shows that the answer was written while the box was open; otherwise the comparison at
        // the end would prove nothing.
        ASSERT_FALSE(answered.empty());
        sequence.TimerStartTimer(&dm); // fails again
        ASSERT_EQ(retryBoxes, 2);
        sequence.TimerStartTimer(&dm); // detected

        ASSERT_TRUE(terminal.waitUntilDone());
        EXPECT_EQ(terminal.frames().size(), 3u);
        EXPECT_EQ(boxes.shown().size(), boxesBefore + 4) << "detected at the second retry";
        EXPECT_EQ(readFileBytes(result), answered);
        // The callback refers to locals of this pass of the loop, so it must be dropped before
        // they go out of scope.
        boxes.whileShown = nullptr;
        sequence.firstStart = true; // the next case is another start
        std::filesystem::remove(result);
    }
}

TEST_F(StartupSequenceTest, WithoutATerminalTypeNothingIsConnectedAndNoBalloonShown) {
    // Type 0 means no terminal: nobody has to listen on port 20008, which appears only in the log
    // line. That line is written as for a detected terminal, but no balloon comes with it.
    TDM& dm = start("", 0, 20008);
    runToStart(dm);

    EXPECT_TRUE(pollTimer.enabled);
    EXPECT_FALSE(dm.termConnected);
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_EQ(occurrences(log(), ansi("Terminál zdetekovaný na IP adrese 127.0.0.1: 20008")), 1u);
    EXPECT_FALSE(startTimer.enabled);
}

TEST_F(StartupSequenceTest, PrnEnableOffSkipsThePrinterAndLeavesThePollerOff) {
    LoopbackServer terminal([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    TDM& dm = start("prnEnable=0\n", 2, terminal.port());
    // prnEnable=0 takes away both the printer check and the poller, but the terminal is still
    // detected.
    runToStart(dm);

    EXPECT_EQ(printerChecks, 0);
    EXPECT_FALSE(pollTimer.enabled);
    EXPECT_EQ(drivers.csob->calls, std::vector<std::string>{"detect()"});
}

TEST_F(StartupSequenceTest, MissingPrinterOffersARetryAndNoGoesOn) {
    TDM& dm = start("", 0, 20008);
    // The printer stays missing for both rounds. The first box gets the queued Yes, the second the
    // default No.
    printerAnswer = false;
    boxes.queue(IDYES);
    runToStart(dm);

    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, printerCaption);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("Tlačiareň, alebo tlačový manažér "
                                                    "nenájdený.\r\n\r\nZopakovať detekciu ?"));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40024u);
    // "Yes": the whole sequence again in 2 s, nothing armed yet.
    EXPECT_TRUE(startTimer.enabled);
    EXPECT_EQ(startTimer.interval, 2000);
    EXPECT_FALSE(pollTimer.enabled);

    // One tick is enough here, as the start timeout is waited for at the first start and not
    // before a retry.
    sequence.TimerStartTimer(&dm); // "No" this time
    EXPECT_EQ(printerChecks, 2);
    EXPECT_TRUE(pollTimer.enabled);
    EXPECT_FALSE(startTimer.enabled);
}

TEST_F(StartupSequenceTest, TerminalRetriesThenGivesUpWithTheErrorImage) {
    // The terminal's link answers, its payment application does not.
    LoopbackServer terminal([](LoopbackConnection& c) { c.receiveUntilClosed(); }, 4);
    TDM& dm = start("", 2, terminal.port());
    drivers.csob->answer = false;
    // Three times Yes for four failing detections: the fourth box falls back to the default No,
    // and the sequence gives up.
    for (int i = 0; i < 3; ++i) {
        boxes.queue(IDYES);
    }
    runToStart(dm);
    for (int retry = 0; retry < 3; ++retry) {
        ASSERT_TRUE(startTimer.enabled);
        EXPECT_EQ(startTimer.interval, 2000);
        dm.disconnectTerminal(); // as the driver does after its exchange
        sequence.TimerStartTimer(&dm);
    }

    ASSERT_EQ(boxes.shown().size(), 4u);
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.caption, terminalCaption);
        EXPECT_EQ(box.text, QStringLiteral("Zapnite terminál ( aplikáciu v termináli )\r\n\r\n"
                                           "Zopakovať detekciu platobného terminálu ?"));
        EXPECT_EQ(box.flags, 0x40024u);
    }
    EXPECT_EQ(printerChecks, 4);
    EXPECT_EQ(drivers.csob->calls.size(), 4u);
    const std::string address = "127.0.0.1: " + std::to_string(terminal.port());
    // The link is made at each of the four attempts and logged each time, although the payment
    // application stays silent. The failure is logged once for the whole run.
    EXPECT_EQ(occurrences(log(), ansi("Terminál zdetekovaný na IP adrese ") + address), 4u);
    EXPECT_EQ(occurrences(log(), ansi("Nezdetekovaný na IP adrese ") + address), 1u);
    EXPECT_EQ(tray.images.back(), TRAY_ERROR);
    ASSERT_EQ(tray.balloons.size(), 1u);
    EXPECT_EQ(tray.balloons[0].text, ansi("Nezdetekovaný na IP adrese ") + address);
    EXPECT_TRUE(pollTimer.enabled); // the poller runs as set
    EXPECT_FALSE(startTimer.enabled);
}

TEST_F(StartupSequenceTest, RefusedConnectionLeadsToTheRetryBoxWithoutADetection) {
    const int port = closedPort();
    TDM& dm = start("", 2, port);
    runToStart(dm);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, terminalCaption);
    // The driver is not called at all without a link, so the retry box here comes from the
    // connection and not from a failed detection.
    EXPECT_TRUE(drivers.csob->calls.empty());
    EXPECT_EQ(
        occurrences(log(), ansi("Nezdetekovaný na IP adrese 127.0.0.1: ") + std::to_string(port)),
        1u);
    // The idle image is set first and the error image replaces it; the order counts.
    EXPECT_EQ(tray.images, (std::vector<int>{TRAY_IDLE, TRAY_ERROR}));
}

TEST_F(StartupSequenceTest, UnknownTerminalTypeFailsDetection) {
    // The server accepts the link, so the retry box can only come from the unknown type 7 and not
    // from a refused connection.
    LoopbackServer terminal([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    TDM& dm = start("", 7, terminal.port());
    runToStart(dm);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, terminalCaption);
}

TEST_F(StartupSequenceTest, ATickInsideAnotherOperationTakesNothingAndRetries) {
    TDM& dm = start("", 2, closedPort());
    // Uses up the tick that only waits, so the next one is the real start and meets the held
    // guard.
    sequence.TimerStartTimer(&dm);
    {
        OperationGuard running(dm.operations()); // a request waits in one of its boxes
        sequence.TimerStartTimer(&dm);
        EXPECT_EQ(printerChecks, 0);
        EXPECT_TRUE(drivers.csob->calls.empty());
        EXPECT_TRUE(boxes.shown().empty());
        // The tick is put off by 2 s and not lost: once the guard is free, the following tick does
        // the printer check.
        EXPECT_TRUE(startTimer.enabled);
        EXPECT_EQ(startTimer.interval, 2000);
    }
    sequence.TimerStartTimer(&dm);
    EXPECT_EQ(printerChecks, 1);
}

TEST_F(StartupSequenceTest, RetryBoxesWaitWithTheGuardReleased) {
    TDM& dm = start("", 2, closedPort());
    printerAnswer = false;
    std::vector<bool> busyInBox;
    // Takes the place of the scripted boxes to note whether the lock is held while a box is open.
    // Its No ends each box at once, so the missing printer and the closed port both show theirs in
    // a single run.
    struct Probe final : MessageBoxService {
        std::vector<bool>* seen;
        const OperationLock* lock;
        int show(void*, const QString&, const QString&, unsigned) override {
            seen->push_back(lock->busy());
            return IDNO;
        }
    } probe;
    probe.seen = &busyInBox;
    probe.lock = &dm.operations();
    MessageBoxService* previous = setMessageBoxService(&probe);
    runToStart(dm);
    // The probe is a local object, so the earlier service must be back before the test ends.
    setMessageBoxService(previous);
    EXPECT_EQ(busyInBox, (std::vector<bool>{false, false})); // printer box, terminal box
}

TEST_F(StartupSequenceTest, WithoutAHubTheTimerStops) {
    sequence.TimerStartTimer(nullptr);
    // A second tick is needed because a first one might stop at the wait; this one would be the
    // real start, and with no hub it must neither check the printer nor leave the timer on.
    sequence.TimerStartTimer(nullptr);
    EXPECT_FALSE(startTimer.enabled);
    EXPECT_EQ(printerChecks, 0);
}

} // namespace
