/*
 * Holds a wall time and a millisecond counter that stand still until moved. A sleep is recorded
 * and moves both through advance, while set changes the wall time alone.
 */
#pragma once
// A clock that tests drive: sleeping advances it at once instead of waiting.
#include "platform/Clock.h"

#include <vector>

class FakeClock final : public Clock {
public:
    explicit FakeClock(DateTime start = DateTime(46000.5)) : now_(start) {}

    DateTime now() const override { return now_; }
    std::int64_t tickMs() const override { return tick_; }
    void sleep(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration.count());
        advance(duration.count());
    }

    void advance(std::int64_t ms) {
        tick_ += ms;
        // The value counts days: 43,200,000 ms adds 0.5.
        now_ = DateTime(now_.value() + static_cast<double>(ms) / 86'400'000.0);
    }
    void set(DateTime value) { now_ = value; }

    std::vector<std::int64_t> sleeps;

private:
    DateTime now_;
    std::int64_t tick_ = 1'000'000;
};
