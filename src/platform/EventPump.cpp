/*
 * Keeps the list of drain functions and the pointer to the pump in use. The default pump simply
 * runs that list. Nothing here locks, so registering, removing and pumping belong on one thread.
 */
#include "platform/EventPump.h"

#include <utility>
#include <vector>

namespace {

struct Source {
    int handle;
    std::function<void()> drain;
};

// Built on first use, so a source registered during static initialisation already finds the list.
std::vector<Source>& sources() {
    static std::vector<Source> list;
    return list;
}
int nextHandle = 1;

class SourcesOnlyPump final : public EventPump {
public:
    void processPendingEvents() override { runPendingEventSources(); }
};

SourcesOnlyPump defaultPump;
EventPump* current = &defaultPump;

} // namespace

EventPump& eventPump() {
    return *current;
}

EventPump* setEventPump(EventPump* pump) {
    EventPump* previous = current;
    current = pump != nullptr ? pump : &defaultPump;
    // The default is reported as nullptr, so handing the result back later restores it.
    return previous == &defaultPump ? nullptr : previous;
}

int addPendingEventSource(std::function<void()> drain) {
    const int handle = nextHandle++;
    sources().push_back({handle, std::move(drain)});
    return handle;
}

void removePendingEventSource(int handle) {
    auto& list = sources();
    std::erase_if(list, [handle](const Source& s) { return s.handle == handle; });
}

void runPendingEventSources() {
    // A drain may add or remove sources: run a copy of the list as it stands now.
    const std::vector<Source> snapshot = sources();
    // A source removed during the pass still runs from the copy; one added waits for the next.
    for (const auto& source : snapshot) {
        source.drain();
    }
}
