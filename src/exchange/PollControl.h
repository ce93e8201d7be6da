#pragma once
// The request poller's timer as the main window runs it. The start-up sequence arms it, the
// poller switches it off for the length of its tick and on again, configuration mode pauses it.
// While the settings window is open nothing may switch it on (the poller's re-arm at the end of
// a tick, the terminal search, a failed tick): the settings are being edited and may be saved
// under a running request.
//
// The timer itself is a device (a QTimer in the program, a recording double in tests).
#include "platform/PollTimer.h"

#include <functional>

class TimerDevice {
public:
    virtual ~TimerDevice() = default;
    virtual void setTimerInterval(int ms) = 0;
    virtual void setTimerEnabled(bool enabled) = 0;
    virtual bool timerEnabled() const = 0;
};

// The poll interval for [timeouts] `scan`: a value of 0 or less stands for the default, as a
// timer of 0 ms would fire without pause and keep a core busy for as long as the program runs.
constexpr int defaultPollIntervalMs = 500;
inline int effectivePollInterval(int scanMs) {
    return scanMs > 0 ? scanMs : defaultPollIntervalMs;
}

class PollControl final : public PollTimer {
public:
    // `prnEnable` reads [program] prnEnable at the moment of use; `busy` tells whether a terminal
    // operation holds the hub's one-operation lock.
    PollControl(TimerDevice& timer, std::function<bool()> prnEnable, std::function<bool()> busy);

    // Every arming of the poll timer goes through here (effectivePollInterval); the first
    // replaced value is logged.
    void setPollInterval(int scanMs);
    // Switching on is refused in configuration mode (the timer stays off).
    void setPollEnabled(bool enabled) override;
    bool pollEnabled() const override;

    // The settings window opens: the timer stops and stays off until endConfigMode.
    void beginConfigMode();
    // The settings window closed: the timer runs exactly when [program] prnEnable is set now
    // (a saved change of the switch takes effect here). The interval is kept.
    void endConfigMode();
    bool configMode() const { return configMode_; }

    // The handler of one timer tick (the request poller's tick, once it is wired).
    void setTickHandler(std::function<void()> handler) { tick_ = std::move(handler); }
    // One tick. While another terminal operation holds the lock (this tick fired inside one
    // of its boxes) the tick takes nothing and the timer stays armed, so the request is picked up
    // once the operation has ended. An exception from the handler re-arms the timer per
    // prnEnable (the poller had switched it off for its tick) and then passes to the caller.
    void timerFileTimer();

private:
    TimerDevice& timer_;
    std::function<bool()> prnEnable_;
    std::function<bool()> busy_;
    std::function<void()> tick_;
    bool configMode_ = false;
    bool replacedLogged_ = false;
};
