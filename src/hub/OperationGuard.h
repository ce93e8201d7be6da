#pragma once
// One terminal or print-manager operation at a time. Timers fire and tray menus open while an
// operation waits in a modal box; a second operation started then would interleave its frames
// with the first on the same link and could credit an answer to the wrong operation. So every
// entry point (the request poller's tick, the start-up tick, tray commands, dialog buttons, the
// settings test bench) takes the guard before it touches a link and holds it across every box
// that lies between two uses of a link; an entry point that finds it held does nothing.
//
// Main thread only: there is no lock, just one flag.
#include <functional>

class OperationGuard {
public:
    // Tries to take the guard; acquired() tells whether it did.
    OperationGuard();
    // Releases the guard when this object holds it.
    ~OperationGuard();
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

    bool acquired() const { return acquired_; }
    // Releases early (before a result box or a report window, so a waiting box never stops
    // request processing). Does nothing when not held.
    void release();

    // Some operation holds the guard.
    static bool busy();
    // Runs once, right after the guard is next released (a quit asked for while busy is
    // deferred to then). Replaces an earlier one; an empty function cancels it. When the guard
    // is free, runs at once.
    static void whenFree(std::function<void()> action);

private:
    bool acquired_ = false;
};

// The text a command shows when it finds the guard held, and its box.
extern const char* const operationBusyText; // UTF-8
void showOperationBusyBox();
