#pragma once

#include <chrono>
#include <cstdint>

namespace ravlok::link {

// Microseconds on the steady clock: the time base of every trace entry and exchange.
inline uint64_t nowUs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace ravlok::link
