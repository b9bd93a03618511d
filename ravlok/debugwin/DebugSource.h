#pragma once

#include "link/Trace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ravlok::sim {
class SimBus;
}

namespace ravlok::debugwin {

// What the debug window sees of the bus, read afresh on every refresh.
struct BusView {
    bool open = false;
    bool simulated = false;
    std::string description;    // "simulated bus", "/dev/ttyS0", ...
    std::optional<uint8_t> aux; // the auxiliary outputs (bit 0 = output 1), where there are any
    uint64_t generation = 0;    // changes each time a bus is opened, so panels can be rebuilt
};

// The library as the debug window needs it. Called on the GUI thread only; an implementation
// must never wait for the bus lock, which a scan or a silent device holds for long.
class DebugSource {
public:
    virtual ~DebugSource() = default;
    virtual link::TraceRing& trace() = 0;
    virtual BusView bus() = 0;
    // Runs use with the simulated bus, under the simulator's own lock. False (and use is not
    // called) while the bus is not the simulated one.
    virtual bool withSimulator(const std::function<void(sim::SimBus&)>& use) = 0;
};

} // namespace ravlok::debugwin
