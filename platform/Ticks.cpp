#include "platform/Ticks.h"

#include <chrono>

uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void DelayMs(uint32_t ms) {
    const uint32_t start = TickCount();
    // Unsigned difference, so a wrap of the counter does not end the wait early or late.
    while (static_cast<uint32_t>(TickCount() - start) < ms) {
    }
}
