#pragma once
// One terminal or print-manager operation at a time. Timers fire and tray menus open while an
// operation waits in a modal box; a second operation started then would interleave its frames
// with the first on the same link and could credit an answer to the wrong operation. So every
// entry point (the request poller's tick, the start-up tick, tray commands, dialog buttons, the
// settings test bench) takes a guard over the hub's lock before it touches a link and holds it
// across every box that lies between two uses of a link; an entry point that finds the lock held
// does nothing.
//
// Main thread only: there is no mutex, just one flag.
#include <functional>

// The hub owns the program's one lock (TDM::operations()).
class OperationLock {
public:
    OperationLock() = default;
    OperationLock(const OperationLock&) = delete;
    OperationLock& operator=(const OperationLock&) = delete;

    // Some operation holds the lock.
    bool busy() const { return held_; }
    // Runs once, right after the lock is next released (a quit asked for while busy is deferred
    // to then). Replaces an earlier one; an empty function cancels it. When the lock is free,
    // runs at once.
    void whenFree(std::function<void()> action);

private:
    friend class OperationGuard;

    bool held_ = false;
    std::function<void()> pending_;
};

class OperationGuard {
public:
    // Tries to take `lock`; acquired() tells whether it did.
    explicit OperationGuard(OperationLock& lock);
    // Releases the lock when this guard holds it.
    ~OperationGuard();
    OperationGuard(const OperationGuard&) = delete;
    OperationGuard& operator=(const OperationGuard&) = delete;

    bool acquired() const { return acquired_; }
    // Releases early (before a result box or a report window, so a waiting box never stops
    // request processing). Does nothing when not held.
    void release();

private:
    OperationLock& lock_;
    bool acquired_ = false;
};

// The text a command shows when it finds the lock held, and its box.
extern const char* const operationBusyText; // UTF-8
void showOperationBusyBox();
