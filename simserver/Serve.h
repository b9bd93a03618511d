#pragma once

#include "link/WordPort.h"

#include <atomic>
#include <chrono>

namespace velt::mdbsim {

class SimRack;

// How the simulated wire behaves while it serves a master.
struct WireSettings {
    // When on, every word we send takes its 11 bit times at 9600 baud, and a master's ACK that
    // comes later than ackDeadline after our reply counts as missing: the peripheral keeps its
    // POLL data to send again, as a real one does.
    const std::atomic<bool>& wireTime;
    // MDB's own 5 ms on a bus; a UART or a network adds its own latency on top.
    std::chrono::microseconds ackDeadline;
    // A stream has no pace of its own, so the model spaces our words; a UART is the wire itself.
    bool paceWords = true;
    // When it points at true, every block and answer goes to the log as 9-bit words in hex.
    const std::atomic<bool>* trace = nullptr;
};

// Serves one master over a line: every word it sends reaches the peripherals, their answers go
// back. Returns when the line fails or closes (the master went away) or stop is set.
void serveMaster(ravlok::link::WordPort& line, SimRack& rack, const WireSettings& wire,
                 const std::atomic<bool>& stop);

} // namespace velt::mdbsim
