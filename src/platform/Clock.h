#pragma once
// Time as the logic sees it. Waits and time-outs go through a Clock so that tests can drive
// them without sleeping.
#include "platform/DateTime.h"

#include <chrono>
#include <cstdint>

class Clock {
public:
    virtual ~Clock() = default;
    // Local wall-clock time, for stamps in files and logs.
    virtual DateTime now() const = 0;
    // A monotonic millisecond counter for budgets and time-outs (never goes back).
    virtual std::int64_t tickMs() const = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class SystemClock final : public Clock {
public:
    DateTime now() const override;
    std::int64_t tickMs() const override;
    void sleep(std::chrono::milliseconds duration) override;
};

// The clock the program runs on; tests hand their own clock to the classes they build.
Clock& systemClock();
