// The bank confirmation window's countdown.
#include "shell/BankCountdown.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BankCountdown, LeftAloneItRunsThroughItsHundredAndOnePositions) {
    BankCountdown countdown;
    EXPECT_FALSE(countdown.tick().position) << "showing the window does not start it";
    countdown.start();
    std::vector<int> positions;
    int ticks = 0;
    bool finished = false;
    // The limit of 1000 keeps the test from hanging if the countdown never finishes.
    while (!finished && ticks < 1000) {
        const auto tick = countdown.tick();
        ++ticks;
        if (tick.position) {
            positions.push_back(*tick.position);
        }
        finished = tick.finished;
    }
    ASSERT_EQ(positions.size(), 101u);
    for (int i = 0; i <= 100; ++i) {
        EXPECT_EQ(positions[i], i);
    }
    // The first tick gives position 0, so position 100 comes with tick 101, after 5050 ms.
    EXPECT_EQ(ticks, 101) << "the final action comes with position 100: 101 x 50 ms";
    EXPECT_FALSE(countdown.running());
    EXPECT_FALSE(countdown.tick().finished) << "it ends once";
}

TEST(BankCountdown, StopEndsAtTheNextTickAndAStartBeginsAgain) {
    BankCountdown countdown;
    countdown.start();
    // Two ticks reach position 1, so the 0 expected after the second start() shows that it resets
    // the position.
    countdown.tick();
    countdown.tick();
    countdown.stop();
    // stop() itself reports nothing; the next tick brings the finish, without a position.
    const auto stopped = countdown.tick();
    EXPECT_FALSE(stopped.position);
    EXPECT_TRUE(stopped.finished);
    EXPECT_FALSE(countdown.running());

    countdown.start();
    EXPECT_TRUE(countdown.running());
    EXPECT_EQ(countdown.tick().position, 0);
}

} // namespace
