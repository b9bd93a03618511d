#pragma once

#include "Ravlok32.h"
#include "link/Trace.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    std::string port;           // "COM1 = sim": the port and its entry in the port map
};

// The library as the debug window needs it. Called on the GUI thread only; an implementation
// must never wait for the bus lock, which a scan or a silent device holds for long.
// What came of a command sent by hand.
struct FrameReply {
    int code = 0;               // MDB_OK or the library's result code
    std::string outcome;        // "data", "ACK", "NAK", "timeout", ...
    std::vector<uint8_t> reply; // data without the CHK
};

class DebugSource {
public:
    virtual ~DebugSource() = default;
    virtual link::TraceRing& trace() = 0;
    virtual BusView bus() = 0;
    // Runs use with the simulated bus, under the simulator's own lock. False (and use is not
    // called) while the bus is not the simulated one.
    virtual bool withSimulator(const std::function<void(sim::SimBus&)>& use) = 0;
    // Sends one command (address byte and data; the CHK is added) through the library's link
    // and lock. Waits for the bus: call it from a worker thread, never the GUI thread.
    virtual FrameReply sendFrame(const std::vector<uint8_t>& request);
};

// A source without a bus to send on.
inline FrameReply DebugSource::sendFrame(const std::vector<uint8_t>&) {
    FrameReply r;
    r.code = MDB_ERR_UNSUPPORTED;
    r.outcome = "unsupported";
    return r;
}

} // namespace ravlok::debugwin
