#pragma once
// The bank confirmation window's countdown: a progress bar that runs from 0 to 100 in 101 steps
// of 50 ms, after which the window's modal result is set to its preset value. The window drives
// it from a timer of the main thread (interval stepMs) and applies what each tick says.
#include <optional>

class BankCountdown {
public:
    static constexpr int stepMs = 50;
    static constexpr int lastPosition = 100;

    // What one timer tick asks of the window.
    struct Tick {
        std::optional<int> position; // set the progress bar here
        bool finished = false;       // stop the timer and apply the final modal result
    };

    // Starts from position 0, clearing an earlier stop request.
    void start();
    // A stop request (a button, the window closed): the next tick finishes without a position.
    void stop();
    bool running() const { return running_; }
    // One timer tick; after the countdown ended nothing more happens.
    Tick tick();

private:
    bool running_ = false;
    bool stopRequested_ = false;
    int next_ = 0;
};
