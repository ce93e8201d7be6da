/*
 * Hands out positions 0 to 100 to a running countdown, one per tick and 101 in all; a stop request
 * ends it at the next tick without a position.
 */
#include "shell/BankCountdown.h"

void BankCountdown::start() {
    running_ = true;
    stopRequested_ = false;
    next_ = 0;
}

void BankCountdown::stop() {
    stopRequested_ = true;
}

BankCountdown::Tick BankCountdown::tick() {
    Tick tick;
    if (!running_) {
        return tick;
    }
    if (stopRequested_) {
        running_ = false;
        tick.finished = true;
        return tick;
    }
    tick.position = next_++;
    if (*tick.position == lastPosition) {
        // The last position and the final action come together.
        running_ = false;
        tick.finished = true;
    }
    return tick;
}
