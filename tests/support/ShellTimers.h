#pragma once
// Timers for tests of the shell's logic: they only remember what they were set to.
#include "exchange/PollControl.h"
#include "shell/StartupSequence.h"

class ShellTimers final : public TimerDevice, public StartTimer {
public:
    void setTimerInterval(int ms) override { interval = ms; }
    void setTimerEnabled(bool on) override { enabled = on; }
    bool timerEnabled() const override { return enabled; }
    void setStartInterval(int ms) override { interval = ms; }
    void setStartEnabled(bool on) override { enabled = on; }

    int interval = 100;
    bool enabled = false;
};
