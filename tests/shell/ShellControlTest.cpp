// The shell's small rules: the poller's timer, configuration mode, quitting, the settings
// password.
#include "exchange/PollControl.h"
#include "hub/OperationGuard.h"
#include "hub/PayConfig.h"
#include "shared/CodePage.h"
#include "shell/SettingsLock.h"
#include "shell/ShellLifecycle.h"

#include "hub/HubFixture.h"
#include "support/ScriptedMessageBox.h"
#include "support/ShellTimers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Both lambdas capture this and read prnEnable and operations at each call, so a test can change
// the setting or take the lock after poll is built. The timer stands before poll because poll is
// constructed with it.
struct PollFixture : ::testing::Test {
    ShellTimers timer;
    bool prnEnable = true;
    OperationLock operations;
    PollControl poll{timer, [this] { return prnEnable; },
                     [this] {
                         return operations.busy();
                     }};
};

TEST_F(PollFixture, ConfigurationModeKeepsThePollerOffUntilItEnds) {
    poll.setPollEnabled(true);
    poll.beginConfigMode();
    EXPECT_FALSE(poll.pollEnabled());
    poll.setPollEnabled(true); // the poller's re-arm, the terminal search
    EXPECT_FALSE(poll.pollEnabled());

    prnEnable = false; // saved in the settings window
    poll.endConfigMode();
    EXPECT_FALSE(poll.pollEnabled());
    // The setting is asked for again when configuration mode ends: a second round with prnEnable
    // on arms the poller, although nobody calls setPollEnabled(true) here.
    prnEnable = true;
    poll.beginConfigMode();
    poll.endConfigMode();
    EXPECT_TRUE(poll.pollEnabled());
}

TEST_F(PollFixture, ATickInsideAnotherOperationTakesNothingAndStaysArmed) {
    int ticks = 0;
    poll.setTickHandler([&] { ++ticks; });
    poll.setPollEnabled(true);
    {
        OperationGuard running(operations); // a terminal operation waits in its box
        // Under the held guard the tick must skip the handler and still leave the poller armed.
        // The end of the block releases the guard, so the next tick counts 1.
        poll.timerFileTimer();
        EXPECT_EQ(ticks, 0);
        EXPECT_TRUE(poll.pollEnabled());
    }
    poll.timerFileTimer();
    EXPECT_EQ(ticks, 1);
}

TEST_F(PollFixture, AFailedTickReArmsThePollerBeforeTheErrorPasses) {
    // The handler switches the poller off and then throws, so it can only be on afterwards if
    // timerFileTimer re-arms it on the error path too.
    poll.setTickHandler([&] {
        poll.setPollEnabled(false); // off for the length of the tick
        throw std::runtime_error("broken");
    });
    EXPECT_THROW(poll.timerFileTimer(), std::runtime_error);
    EXPECT_TRUE(poll.pollEnabled());

    // The handler still runs and throws in configuration mode, but the re-arm after it must not
    // get past that mode.
    poll.beginConfigMode();
    EXPECT_THROW(poll.timerFileTimer(), std::runtime_error);
    EXPECT_FALSE(poll.pollEnabled());
}

class RequestQuit : public HubFixture {};

TEST_F(RequestQuit, WaitsForTheRunningOperation) {
    TDM& dm = makeHub();
    int quits = 0;
    {
        OperationGuard running(dm.operations());
        // The callback is kept while the guard is held and runs when the guard goes at the end of
        // the block: 0 inside, 1 after it. With the lock free, the next request calls it at once.
        requestQuit(&dm, [&] { ++quits; });
        EXPECT_EQ(quits, 0);
    }
    EXPECT_EQ(quits, 1);
    requestQuit(&dm, [&] { ++quits; });
    EXPECT_EQ(quits, 2);
    requestQuit(nullptr, [&] { ++quits; }); // no hub, no operation to wait for
    EXPECT_EQ(quits, 3);
}

TEST(ConfirmEnd, AsksWithNoAsTheDefault) {
    // IDNO is the answer to a box for which nothing is queued; the queued IDYES then serves the
    // second question.
    ScriptedMessageBox boxes(IDNO);
    EXPECT_FALSE(confirmEnd());
    boxes.queue(IDYES);
    EXPECT_TRUE(confirmEnd());
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Lumira"));
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("Ukončením programu nebude možné\r\nvykonávať platby "
                             "kartou.\r\n\nAj napriek tomu ukončiť program?"));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40124u);
}

class CloseMainWindowTest : public HubFixture {};

TEST_F(CloseMainWindowTest, StopsThePollerClosesTheLinksAndLogs) {
    TDM& dm = makeHub();
    ShellTimers timer;
    // Printing is always on and no operation is ever busy here, so only closeMainWindow can be
    // what turns the poller off.
    PollControl poll(
        timer, [] { return true; }, [] { return false; });
    poll.setPollEnabled(true);
    dm.termConnected = true;
    dm.pmConnected = true;
    closeMainWindow(&dm, poll);
    EXPECT_FALSE(poll.pollEnabled());
    EXPECT_FALSE(dm.termConnected);
    EXPECT_FALSE(dm.pmConnected);
    EXPECT_EQ(occurrences(log(), codepage::utf8To1250("Ukončenie aplikácie")), 1u);
}

TEST(SettingsPassword, ExactTextOnly) {
    PayConfig config;
    config.psw = codepage::utf8To1250("heslo?ž");
    EXPECT_TRUE(settingsPasswordMatches(config, QStringLiteral("heslo?ž")));
    for (const QString& typed :
         {QStringLiteral("Heslo?ž"), QStringLiteral("heslo?ž "), QStringLiteral(" heslo?ž"),
          QStringLiteral("heslo?"), QStringLiteral(""),
          // a character Windows-1250 lacks must not pass as the '?' it would become
          QStringLiteral("heslo\u4e2dž")}) {
        EXPECT_FALSE(settingsPasswordMatches(config, typed)) << typed.toStdString();
    }
    // An empty password and no password differ: the first is matched by an empty entry, while
    // after reset() even an empty entry is refused.
    config.psw = std::string();
    EXPECT_TRUE(settingsPasswordMatches(config, QString()));
    config.psw.reset();
    EXPECT_FALSE(settingsPasswordMatches(config, QString()));
}

} // namespace
