#pragma once
// An event pump that runs `action` once, at its first round inside a wait, as an operator's
// click on a live window or the tray menu would run nested in that wait.
#include "platform/EventPump.h"

#include <functional>
#include <utility>

class ClickingPump final : public EventPump {
public:
    explicit ClickingPump(std::function<void()> action)
        : action_(std::move(action)), previous_(setEventPump(this)) {}
    ~ClickingPump() override { setEventPump(previous_); }
    ClickingPump(const ClickingPump&) = delete;
    ClickingPump& operator=(const ClickingPump&) = delete;

    void processPendingEvents() override {
        runPendingEventSources();
        if (action_) {
            auto action = std::move(action_);
            action_ = nullptr;
            action();
        }
    }

private:
    std::function<void()> action_;
    EventPump* previous_;
};
