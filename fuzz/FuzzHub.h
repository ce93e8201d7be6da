#pragma once
// The hub the targets that need one share: one for the whole run (only one may exist), in the
// run's own folder, on a clock that stands still so that every run is repeatable (an undated
// answer is dated exactly now()).
#include "FuzzSupport.h"

#include "hub/UnitDM.h"
#include "platform/Clock.h"

#include <chrono>
#include <cstdint>

class FuzzClock final : public Clock {
public:
    DateTime now() const override { return *DateTime::fromParts({2025, 1, 15, 10, 0, 0, 0}); }
    std::int64_t tickMs() const override { return 0; }
    void sleep(std::chrono::milliseconds) override {}
};

inline TDM& fuzzHub() {
    static FuzzClock clock;
    static TDM dm(fuzzFolder(), clock);
    return dm;
}
