/*
 * Drives PoleDisplay against a recording port and a fake clock, so that every open, write, drain
 * and close can be compared with an exact time in milliseconds. Messages posted with
 * showOnDspThread run on the display's worker thread, so a test waits for the recorder to see the
 * port close before it reads the events. sendToPoleDisplay and poleDisplayTest return their result
 * to the caller, and their events can be read straight away. Failures are scripted through the
 * recorder and observed as message boxes or, for the worker, in the debug log.
 */
#include "displays/PoleDisplay.h"

#include "displays/RecordingPolePort.h"
#include "hub/Qrconfig.h"
#include "platform/EventPump.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "support/FakeClock.h"
#include "support/ScopedDebugLog.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

const std::string L1 = "\x1F\x24\x01\x01";
const std::string L2 = "\x1F\x24\x01\x02";
const std::string FF = "\x0C";
// The length is given because the last byte is zero: built from the bare literal, the string would
// end before it and hold four bytes.
const std::string qrPrefix("\x02\x07\x1D\x03\x00", 5);

// The declaration order matters. The recorder needs the clock, and pole is built from the config,
// clock, stop flag and port factory, so it comes last; it is also destroyed first, while
// everything it was given still exists. Tests change config after construction to affect later
// postings and writes.
class PoleDisplayFixture : public ::testing::Test {
protected:
    PoleDisplayFixture() {
        config.pd500.port = "ttyPOLE";
        config.pd500.baud = 115200;
    }

    QrConfig config;
    FakeClock clock;
    PortRecorder recorder{clock};
    std::atomic<bool> stopRequest{false};
    ScriptedMessageBox boxes;
    PoleDisplay pole{config, clock, stopRequest, recorder.factory()};
};

// These four helpers build the expected events, with times in milliseconds on the fake clock,
// which starts at 0. Drain and close carry no data, so only their place and time are compared.
PortEvent open(const std::string& deviceAndRate, std::int64_t at) {
    return {"open", deviceAndRate, at};
}
PortEvent write(const std::string& bytes, std::int64_t at) {
    return {"write", bytes, at};
}
PortEvent drain(std::int64_t at) {
    return {"drain", "", at};
}
PortEvent close(std::int64_t at) {
    return {"close", "", at};
}

// The time limit is checked between cycles, not inside one: the cycle begun at 750 ms runs to its
// end, so the port closes at 1300 ms although the message was given 1000 ms.
TEST_F(PoleDisplayFixture, AMessageRepeatsItsLinesAndQrPartWithItsPausesUntilItsTimeRunsOut) {
    const std::string lines = "Celkom EUR\r\n" + L2 + "     12.50";
    const std::string qr = qrPrefix + "https://payme.example/?V=1&AM=12.50\r\n";
    pole.showOnDspThread(lines, qr, 1000, true);
    ASSERT_TRUE(recorder.waitForCloses(1));

    // Clear, 200 ms; each cycle: lines, wait, 50 ms, QR part, 200 ms, wait, 300 ms. The second
    // cycle begins at 750 ms, before the deadline; the third would begin at 1300 ms.
    const std::vector<PortEvent> expected = {open("ttyPOLE 115200", 0),
                                             write(FF, 0),
                                             write(L1 + lines, 200),
                                             drain(200),
                                             write(qr, 250),
                                             drain(450),
                                             write(L1 + lines, 750),
                                             drain(750),
                                             write(qr, 800),
                                             drain(1000),
                                             close(1300)};
    EXPECT_EQ(recorder.events(), expected);
}

// The flag is already set when the message is posted, yet one full cycle is still shown, so a
// result line appears even after a stop. With an empty QR part there is no second write and no 200
// ms pause after it; the second drain follows at 250 ms, and the closing 300 ms end at 550.
TEST_F(PoleDisplayFixture, TheStopRequestEndsAMessageAfterOneCycle) {
    stopRequest = true;
    pole.showOnDspThread(" Platba  POTVRDENA\r\n", "", 5000, true);
    ASSERT_TRUE(recorder.waitForCloses(1));
    const std::vector<PortEvent> expected = {open("ttyPOLE 115200", 0),
                                             write(FF, 0),
                                             write(L1 + " Platba  POTVRDENA\r\n", 200),
                                             drain(200),
                                             drain(250),
                                             close(550)};
    EXPECT_EQ(recorder.events(), expected);
}

// With a time of 0 the limit has passed before the first cycle could begin, which leaves the form
// feed and its 200 ms pause.
TEST_F(PoleDisplayFixture, AMessageWithoutTimeOnlyClearsTheDisplay) {
    pole.showOnDspThread("x", "", 0, true);
    ASSERT_TRUE(recorder.waitForCloses(1));
    const std::vector<PortEvent> expected = {open("ttyPOLE 115200", 0), write(FF, 0), close(200)};
    EXPECT_EQ(recorder.events(), expected);
}

TEST_F(PoleDisplayFixture, ADisabledMessageIsNotPosted) {
    pole.showOnDspThread("x", "", 1000, false);
    EXPECT_FALSE(pole.poleMessagePending());
    EXPECT_TRUE(pole.sendToPoleDisplay("y", false)); // the worker's next job is this one
    // A single write makes four events: open, write, drain and close. Had the disabled message
    // been posted, its own open and form feed would have come first and raised the count.
    ASSERT_EQ(recorder.events().size(), 4u);
    EXPECT_EQ(recorder.events()[1], write("y", 0));
}

TEST_F(PoleDisplayFixture, ANewMessageStopsTheRunningOneAtItsNextCycle) {
    // Writes are counted from 1, and the form feed is the first.
    recorder.holdWrite(2); // the first message's first lines
    pole.showOnDspThread("first", "", 60000, true);
    // Waiting here pins the worker in the middle of a cycle. Without it the config change and the
    // second posting could come before the first message had started, and the expected events
    // would depend on thread timing.
    ASSERT_TRUE(recorder.waitUntilHeld());
    config.pd500.port = "ttyOTHER"; // the new message takes the settings of its own posting
    config.pd500.baud = 9600;
    pole.showOnDspThread("second", "", 0, true);
    // The second message stays pending while the worker is held in the first.
    EXPECT_TRUE(pole.poleMessagePending());
    recorder.release();
    ASSERT_TRUE(recorder.waitForCloses(2));
    EXPECT_FALSE(pole.poleMessagePending());

    // The first message finishes its cycle and closes at 550 ms instead of running for its minute.
    // The second opens at that same moment with the port and rate set just before it was posted,
    // and its time of 0 leaves only the clearing, so it closes 200 ms later.
    const std::vector<PortEvent> expected = {open("ttyPOLE 115200", 0),
                                             write(FF, 0),
                                             write(L1 + "first", 200),
                                             drain(200),
                                             drain(250),
                                             close(550),
                                             open("ttyOTHER 9600", 550),
                                             write(FF, 550),
                                             close(750)};
    EXPECT_EQ(recorder.events(), expected);
}

// poleDisplayTest takes a port but no rate, and opens it at the rate the last single write used.
// In the table 4800 and 0 open at 115200, which is also the rate in use just before each of them;
// the other values open as configured.
TEST_F(PoleDisplayFixture, SingleWritesUseTheConfiguredRateAndTheTestTheRateLastSet) {
    struct Case {
        int configured;
        std::string opened;
    };
    const std::vector<Case> cases = {{4800, "ttyPOLE 115200"}, {9600, "ttyPOLE 9600"},
                                     {19200, "ttyPOLE 19200"}, {38400, "ttyPOLE 38400"},
                                     {57600, "ttyPOLE 57600"}, {115200, "ttyPOLE 115200"},
                                     {0, "ttyPOLE 115200"}};
    EXPECT_TRUE(pole.poleDisplayTest("ttyTEST"));
    EXPECT_EQ(recorder.events()[0], open("ttyTEST 115200", 0)) << "the rate before any other";
    std::size_t index = 5; // open, form feed, picture, wait, close
    for (const auto& c : cases) {
        config.pd500.baud = c.configured;
        EXPECT_TRUE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, true));
        ASSERT_EQ(recorder.events().size(), index + 4);
        EXPECT_EQ(recorder.events()[index].data, c.opened) << c.configured;
        index += 4;
    }
    // A rate other than the 115200 the loop ended with, so that the test picture opening at 57600
    // shows it follows the last single write.
    config.pd500.baud = 57600;
    ASSERT_TRUE(pole.sendToPoleDisplay(HeaderConstants::poleCmdRestart, true));
    ASSERT_TRUE(pole.poleDisplayTest("ttyTEST"));
    const auto events = recorder.events();
    // The restart command adds four events and the test picture five. After seven cases index is 5
    // + 7 * 4 = 33, so the total is 42 and the picture's open is event 37. The times stay 0
    // because these writes make no pauses on the fake clock.
    ASSERT_EQ(events.size(), index + 4 + 5);
    EXPECT_EQ(events[index + 1], write(HeaderConstants::poleCmdRestart, 0));
    EXPECT_EQ(events[index + 4], open("ttyTEST 57600", 0));
    EXPECT_EQ(events[index + 5], write(FF, 0));
    EXPECT_EQ(events[index + 6],
              write(L1 + "Lumira Pay s.r.o.\r\n" + L2 + "https://lumira.example\r\n" + qrPrefix +
                        "https://lumira.example\r\n",
                    0));
    EXPECT_EQ(events[index + 7], drain(0));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PoleDisplayFixture, APortThatDoesNotOpenIsReportedByBoxOnlyWhenAsked) {
    // With true the failure counts as a missing or held port: the box shows the fixed port text
    // with the port's name, and the message given here does not appear in it.
    recorder.failOpens(true, "No such file or directory");
    EXPECT_FALSE(pole.sendToPoleDisplay(HeaderConstants::poleCmdCodePage, false));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, true));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Chyba sérioveho portu"));
    EXPECT_EQ(
        boxes.shown()[0].text,
        QString::fromUtf8("Sériový port ttyPOLE neexistuje alebo je držaný inou aplikáciou."));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40030u);

    // The test call has no flag for the box, so its failure is reported without being asked for.
    EXPECT_FALSE(pole.poleDisplayTest("ttyTEST"));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(
        boxes.shown()[1].text,
        QString::fromUtf8("Sériový port ttyTEST neexistuje alebo je držaný inou aplikáciou."));
}

// A single write whose port never finishes: the caller gets a failure (with the box) once the
// write's time-outs have passed (500 ms a byte plus 2 s, for the write and for its wait), not
// when the device lets go.
TEST_F(PoleDisplayFixture, AStalledSingleWriteHoldsTheCallerOnlyForItsTimeOut) {
    recorder.holdWrite(1);
    // Measured on the real clock rather than the fixture's fake one, so this test takes at least
    // 7.5 seconds to run.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, true));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(7500));
    EXPECT_LT(took, std::chrono::seconds(15));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Chyba sérioveho portu"));

    // Once the device lets go, the port serves the next write.
    recorder.release();
    EXPECT_TRUE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, true));
}

TEST_F(PoleDisplayFixture, TheTestShowsAnyOtherErrorWithItsOwnMessage) {
    // With false the error is not about a missing or held port, so the box passes on the given
    // text unchanged and the port's name moves into the caption.
    recorder.failOpens(false, "Inappropriate ioctl for device");
    EXPECT_FALSE(pole.poleDisplayTest("/tmp/file"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Chyba sérioveho portu /tmp/file"));
    EXPECT_EQ(boxes.shown()[0].text, "Inappropriate ioctl for device");
    EXPECT_EQ(boxes.shown()[0].flags, 0x40030u);
}

TEST_F(PoleDisplayFixture, TheWorkersFailuresReachTheDebugLogThroughTheEventPump) {
    TempDir dir;
    ScopedDebugLog log(dir.path());
    recorder.failOpens(true, "Permission error while locking the device");
    pole.showOnDspThread("x", "", 1000, true);
    // The close is recorded even though the open failed, which is what lets this wait return.
    ASSERT_TRUE(recorder.waitForCloses(1));
    EXPECT_TRUE(boxes.shown().empty()) << "the worker shows no box";
    EXPECT_EQ(recorder.events().size(), 2u) << "nothing is written";
    // Written on the main thread, once the event pump runs.
    EXPECT_EQ(log.text().find("Permission error"), std::string::npos);
    // The log is checked before and after this call: the worker only queues its failure, and the
    // entry appears once the main thread runs the pump. A caller that never pumps events would not
    // see it in the log.
    eventPump().processPendingEvents();
    EXPECT_NE(log.text().find("[ERROR] "), std::string::npos);
    EXPECT_NE(log.text().find("Pole display ttyPOLE: Permission error while locking the device"),
              std::string::npos);
}

// 120 bytes give 120 * 500 + 2000 = 62000 ms. The cap of 600000 ms is reached at 1196 bytes, and
// longer writes get no more time. The last case would come to about 5.5e14 ms uncapped, far beyond
// a 32-bit int, so the limit has to apply before the value is narrowed.
TEST(PoleWriteTimeout, FiveHundredMillisecondsPerBytePlusTwoSeconds) {
    EXPECT_EQ(poleWriteTimeoutMs(0), 2000);
    EXPECT_EQ(poleWriteTimeoutMs(1), 2500);
    EXPECT_EQ(poleWriteTimeoutMs(120), 62000);
    EXPECT_EQ(poleWriteTimeoutMs(std::size_t(1) << 40), 600000) << "capped, no overflow";
}

} // namespace
