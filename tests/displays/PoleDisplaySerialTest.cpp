// The pole display against a pseudo-terminal pair: the bytes as the device receives them, and the
// pauses between them measured loosely (the exact pauses are checked with a test clock in
// PoleDisplayTest).
#include "displays/CustomerDisplayDispatch.h"
#include "displays/PoleDisplay.h"

#include "hub/Qrconfig.h"
#include "shared/Define.h"
#include "support/ScriptedMessageBox.h"
#include "support/SocatPty.h"
#include "support/TempDir.h"

#include <QSerialPort>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

const std::string L1 = "\x1F\x24\x01\x01";
const std::string FF = "\x0C";

// Generous: other test processes share the machine.
constexpr auto patience = 20s;

// A message as the display receives it: the form feed, then `cycles` times the cycle's bytes.
std::string message(const std::string& cycle, std::size_t cycles) {
    std::string bytes = FF;
    for (std::size_t i = 0; i < cycles; ++i) {
        bytes += cycle;
    }
    return bytes;
}

class PoleOverPty : public ::testing::Test {
protected:
    PoleOverPty() {
        config.pd500.port = pty.device();
        config.pd500.baud = 9600;
    }

    // Counts the non-overlapping occurrences of `part` in what was read.
    std::size_t count(const std::string& part) const {
        std::size_t n = 0;
        for (auto at = pty.received().find(part); at != std::string::npos;
             at = pty.received().find(part, at + part.size())) {
            ++n;
        }
        return n;
    }

    QrConfig config;
    TempDir dir;
    SocatPty pty{dir.path()};
    std::atomic<bool> stopRequest{false};
    ScriptedMessageBox boxes;
    PoleDisplay pole{config, systemClock(), stopRequest};
};

TEST_F(PoleOverPty, AQrMessageClearsTheDisplayAndRepeatsItsLinesAndCodeUntilItsTime) {
    const QrDisplayTexts texts =
        qrDisplayTexts("https://payme.example/?V=1&AM=12.50&CN=\x9A\xE8", 12.5, "Celkom EUR", "");
    pole.showOnDspThread(texts.poleLines, texts.poleQrPart, 1200, true);
    const std::string cycle = L1 + texts.poleLines + texts.poleQrPart;
    ASSERT_TRUE(pty.readUntilContains(cycle, patience));
    pty.readUntilQuiet(2s, patience);

    // The form feed, then whole cycles only: two at the nominal pace (the third would begin after
    // the 1200 ms), at least one however slow the machine.
    const std::size_t cycles = count(cycle);
    ASSERT_GE(cycles, 1u);
    ASSERT_LE(cycles, 3u);
    EXPECT_EQ(pty.received(), message(cycle, cycles));

    // The pauses, loosely: the bytes are stamped when this thread reads them, which a busy
    // machine can delay (PoleDisplayTest checks every pause exactly).
    EXPECT_GE(pty.gapMs(0, 1), 50) << "200 ms after clearing";
    if (cycles > 1) {
        EXPECT_GE(pty.gapMs(1, 1 + cycle.size()), 300) << "a cycle lasts about 550 ms";
    }
}

TEST_F(PoleOverPty, TheResultLineIsWrittenOnceAfterThePaymentsStopRequest) {
    stopRequest = true;
    pole.showOnDspThread(" Platba ZAMIETNUTA\r\n", "", 5000, true);
    ASSERT_TRUE(pty.readUntilContains("ZAMIETNUTA\r\n", patience));
    pty.readUntilQuiet(1500ms, patience);
    EXPECT_EQ(pty.received(), FF + L1 + " Platba ZAMIETNUTA\r\n");
}

TEST_F(PoleOverPty, ANewMessageTakesTheDisplayFromARunningOne) {
    const std::string first = L1 + "first\r\n";
    const std::string second = L1 + "second\r\n";
    pole.showOnDspThread("first\r\n", "", 60000, true);
    ASSERT_TRUE(pty.readUntilContains(FF + first, patience));
    const auto posted = SocatPty::Steady::now();
    pole.showOnDspThread("second\r\n", "", 700, true);
    ASSERT_TRUE(pty.readUntilContains(FF + second, patience));
    EXPECT_LT(SocatPty::Steady::now() - posted, 15s) << "not after the first message's minute";
    pty.readUntilQuiet(1500ms, patience);

    // Whole cycles of the first message, then the second from a cleared display to its end.
    const std::string& bytes = pty.received();
    const auto split = bytes.find(FF + second);
    const std::size_t firstCycles = count(first);
    const std::size_t secondCycles = count(second);
    ASSERT_GE(firstCycles, 1u);
    ASSERT_GE(secondCycles, 1u);
    EXPECT_EQ(bytes, message(first, firstCycles) + message(second, secondCycles));
    EXPECT_EQ(split, 1 + firstCycles * first.size());
}

TEST_F(PoleOverPty, ClosingTheDisplayEndsARunningMessageAndItsWorker) {
    auto display = std::make_unique<PoleDisplay>(config, systemClock(), stopRequest);
    display->showOnDspThread("long\r\n", "", 60000, true);
    ASSERT_TRUE(pty.readUntilContains(FF + L1 + "long\r\n", patience));
    const auto closing = SocatPty::Steady::now();
    display.reset(); // joins the worker
    EXPECT_LT(SocatPty::Steady::now() - closing, 10s) << "within a cycle, not the message's minute";
    pty.readUntilQuiet(1500ms, patience);
    const std::size_t written = pty.received().size();
    pty.readUntilQuiet(1500ms, patience);
    EXPECT_EQ(pty.received().size(), written) << "nothing is written once the display is gone";
    // The port is free again.
    EXPECT_TRUE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, true));
}

TEST_F(PoleOverPty, TheTestPictureAndSingleCommandsAreWritten) {
    EXPECT_TRUE(pole.poleDisplayTest(pty.device()));
    EXPECT_TRUE(pole.sendToPoleDisplay(HeaderConstants::poleCmdRestart, true));
    const std::string expected = FF + poleTestPicture() + HeaderConstants::poleCmdRestart;
    ASSERT_TRUE(pty.readUntilContains(expected, patience));
    EXPECT_EQ(pty.received(), expected);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PoleOverPty, AMissingPortFailsWithTheBoxWhenAsked) {
    config.pd500.port = "/dev/lumira-no-such-port";
    EXPECT_FALSE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, false));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, true));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8("Sériový port /dev/lumira-no-such-port "
                                                       "neexistuje alebo je držaný inou "
                                                       "aplikáciou."));
}

// No port chosen is a port that does not exist: the settings' Test shows the same port box as
// "Clear DSP" does, not the system's text for the device folder.
TEST_F(PoleOverPty, AnEmptyPortFailsWithThePortBoxAsAMissingOne) {
    config.pd500.port = "";
    EXPECT_FALSE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, true));
    EXPECT_FALSE(pole.poleDisplayTest(""));
    ASSERT_EQ(boxes.shown().size(), 2u);
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.caption, QString::fromUtf8("Chyba sérioveho portu"));
        EXPECT_EQ(box.text,
                  QString::fromUtf8("Sériový port  neexistuje alebo je držaný inou aplikáciou."));
    }
}

TEST_F(PoleOverPty, APortHeldByAnotherProgramFailsWithTheBox) {
    QSerialPort holder;
    holder.setPortName(QString::fromStdString(pty.device()));
    ASSERT_TRUE(holder.open(QIODevice::WriteOnly));

    EXPECT_FALSE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, true));
    EXPECT_FALSE(pole.poleDisplayTest(pty.device()));
    ASSERT_EQ(boxes.shown().size(), 2u);
    for (const auto& box : boxes.shown()) {
        EXPECT_EQ(box.caption, QString::fromUtf8("Chyba sérioveho portu"));
        EXPECT_EQ(box.text, QString::fromUtf8("Sériový port ") +
                                QString::fromStdString(pty.device()) +
                                QString::fromUtf8(" neexistuje alebo je držaný inou aplikáciou."));
    }
    holder.close();
    EXPECT_TRUE(pole.sendToPoleDisplay(HeaderConstants::poleCmdClear, true)) << "free again";
    ASSERT_TRUE(pty.readUntilContains(FF, patience));
    EXPECT_EQ(pty.received(), FF) << "nothing of the failed writes";
}

// The line settings the display needs while a message runs: the configured rate, 8 data bits,
// no parity, one stop bit, and no flow control of either kind (a display that does not drive CTS
// would otherwise stall every write).
TEST_F(PoleOverPty, TheLineIsSetTo8N1WithoutFlowControl) {
    pole.showOnDspThread("line\r\n", "", 60000, true);
    ASSERT_TRUE(pty.readUntilContains(FF + L1 + "line\r\n", patience));
    const int fd = ::open(pty.device().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios line{};
    ASSERT_EQ(::tcgetattr(fd, &line), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B9600));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
}

// A device that takes nothing: a pseudo-terminal whose other side is never read fills up and
// then holds every write.
TEST(PoleStalledDevice, DoesNotHoldUpClosingTheDisplay) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    QrConfig config;
    config.pd500.port = ::ptsname(master);

    std::atomic<bool> stopRequest{false};
    auto display = std::make_unique<PoleDisplay>(config, systemClock(), stopRequest);
    // Far more than the terminal buffers: the write stalls, with a time-out of minutes.
    display->showOnDspThread("x", std::string(4 << 20, 'q'), 600000, true);
    std::this_thread::sleep_for(1s);
    const auto closing = std::chrono::steady_clock::now();
    display.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 10s);
    ::close(master);
}

} // namespace
