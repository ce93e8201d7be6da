/*
 * Puts the configMode_ flag between callers and the timer device. Every switch-on passes through
 * setPollEnabled, which masks it with that flag. Leaving configuration mode and a throwing tick
 * re-read prnEnable_ first.
 */
#include "exchange/PollControl.h"

#include "common/DebugLog.h"
#include "shared/Define.h"

#include <utility>

PollControl::PollControl(TimerDevice& timer, std::function<bool()> prnEnable,
                         std::function<bool()> busy)
    : timer_(timer), prnEnable_(std::move(prnEnable)), busy_(std::move(busy)) {}

void PollControl::setPollInterval(int scanMs) {
    const int ms = effectivePollInterval(scanMs);
    // A scan of -5 becomes 500 and is logged once; 200 passes unchanged.
    if (ms != scanMs && !replacedLogged_) {
        replacedLogged_ = true;
        writeLog("[timeouts] scan=" + std::to_string(scanMs) + " is not a poll interval; " +
                     std::to_string(ms) + " ms is used.",
                 HeaderConstants::LOG_ERROR);
    }
    timer_.setTimerInterval(ms);
}

void PollControl::setPollEnabled(bool enabled) {
    timer_.setTimerEnabled(enabled && !configMode_);
}

bool PollControl::pollEnabled() const {
    return timer_.timerEnabled();
}

void PollControl::beginConfigMode() {
    timer_.setTimerEnabled(false);
    configMode_ = true;
}

void PollControl::endConfigMode() {
    // Cleared first, or setPollEnabled would still mask the switch-on.
    configMode_ = false;
    setPollEnabled(prnEnable_());
}

void PollControl::timerFileTimer() {
    // Calling an empty tick_ would throw std::bad_function_call.
    if (!tick_ || busy_()) {
        return;
    }
    try {
        tick_();
    } catch (...) {
        setPollEnabled(prnEnable_());
        throw;
    }
}
