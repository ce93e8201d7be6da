#pragma once
// The hub the targets that need one share: one for the whole run (only one may exist), in the
// run's own folder, on a clock that stands still so that every run is repeatable (an undated
// answer is dated exactly now()).
#include "FuzzSupport.h"

#include "common/DebugLog.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/ExeDir.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>

class FuzzClock final : public Clock {
public:
    DateTime now() const override { return *DateTime::fromParts({2025, 1, 15, 10, 0, 0, 0}); }
    // The tick stands still unless something moves it: the scripted links count the time their
    // reads take, and a pause passes at once but moves the tick by its length, so that the waits
    // bounded by the clock end as they would on the wire.
    std::int64_t tickMs() const override { return tick_; }
    void sleep(std::chrono::milliseconds pause) override { tick_ += pause.count(); }
    void advance(std::int64_t ms) { tick_ += ms; }

private:
    std::int64_t tick_ = 0;
};

inline FuzzClock& fuzzClock() {
    static FuzzClock clock;
    return clock;
}

inline TDM& fuzzHub() {
    static TDM dm(fuzzFolder(), fuzzClock(), InstallationSettings{});
    return dm;
}

// Removes the hub's debug log. The hub logs every refused answer whole, and answers run up to the
// links' bounds: a long run would otherwise fill the temporary folder.
inline void dropFuzzHubLog() {
    static const std::filesystem::path log =
        debugLogPath(fuzzFolder() / executablePath().filename());
    std::error_code ignored;
    std::filesystem::remove(log, ignored);
}
