#pragma once
// "Wait with message processing": the main thread's long waits (the QR payment wait, the
// terminal's answer budget) call processPendingEvents() between their sleeps, so that queued
// worker events (MQTT) and, in the program, window messages are handled while they wait.
//
// Workers never run handlers themselves: they queue an event and the main thread runs it from
// here. Each queue registers itself as a source; every pump drains every source.
#include <functional>

class EventPump {
public:
    virtual ~EventPump() = default;
    // Runs what is waiting for the main thread. Main thread only.
    virtual void processPendingEvents() = 0;
};

// The pump in use. The default drains the registered sources only; the program installs one
// that also processes the window system's messages.
EventPump& eventPump();
// Installs `pump` (not owned) and returns the previous one; nullptr restores the default.
EventPump* setEventPump(EventPump* pump);

// Registers a drain function (run on the main thread by every pump); returns its handle.
int addPendingEventSource(std::function<void()> drain);
void removePendingEventSource(int handle);
// Runs every registered drain function once, in registration order.
void runPendingEventSources();
