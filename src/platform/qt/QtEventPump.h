#pragma once
#include "platform/EventPump.h"

// The program's pump: the queued worker events, then the window system's pending events
// (timers, paint, input).
class QtEventPump final : public EventPump {
public:
    void processPendingEvents() override;
};
