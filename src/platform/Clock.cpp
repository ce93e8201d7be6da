/*
 * Supplies real time to the clock interface: wall time for stamps, steady time for measuring.
 */
#include "platform/Clock.h"

#include <thread>

DateTime SystemClock::now() const {
    return DateTime::currentLocal();
}

std::int64_t SystemClock::tickMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A zero or negative duration, such as a used-up budget, returns at once.
void SystemClock::sleep(std::chrono::milliseconds duration) {
    if (duration.count() > 0) {
        std::this_thread::sleep_for(duration);
    }
}

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}
