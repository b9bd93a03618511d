#pragma once

#include "link/Trace.h"
#include "link/Transport.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace ravlok::link {

// Whether a command may be sent again after a failed attempt.
enum class Repeat {
    Safe,       // POLL, SETUP, enables: resent after NAK, timeout or a garbled reply
    MovesMoney, // DISPENSE, PAYOUT, ESCROW: resent only after a NAK (the device refused it);
                // after an ambiguous outcome the session must look at the device first
    Once,       // one attempt, no retry (probing)
    UntilHeard, // a command that moves money and that a device counts once it has answered it
                // (VEND REQUEST): resent after NAK or silence, never after any other answer
    Poll        // a window's POLL: like Safe, except that silence ends the call (the next poll
                // tries again), and no retry starts that could not finish within one reply
                // limit and one drain of the call's start
};

// One transaction at a time over a Transport: retries, non-response tracking, the trace.
class MdbLink {
public:
    static constexpr int kMaxRetries = 3;

    // trace may be null. clock: microseconds, steady (tests pass their own).
    MdbLink(Transport& transport, TraceRing* trace, std::function<uint64_t()> clock = {});

    // name: how the trace calls the command; empty = derived from the request.
    Exchange transact(std::span<const uint8_t> request, Repeat repeat,
                      const std::string& name = {});
    int busReset();
    // A line of text in the trace between the exchanges (what a device did wrong, say).
    void note(const std::string& text);

    Transport& transport() { return m_transport; }
    // The link's clock, in microseconds (steady; tests pass their own).
    uint64_t now() const { return m_clock(); }

    // Non-response time per device (MDB address byte, a multiple of 8). Changer 2 s, bill
    // validator 5 s, every other address 2 s until set.
    void setNonResponseTime(uint8_t address, std::chrono::milliseconds limit);
    std::chrono::milliseconds nonResponseTime(uint8_t address) const;
    // True once the device has been silent for longer than its non-response time.
    bool isGone(uint8_t address) const;
    // Forget the silence of a device (after a bus reset or a successful re-initialisation).
    void clearSilence(uint8_t address);

private:
    void record(std::span<const uint8_t> request, const Exchange& ex, const std::string& name,
                int attempt);
    void noteOutcome(uint8_t address, Outcome o);

    Transport& m_transport;
    TraceRing* m_trace;
    std::function<uint64_t()> m_clock;
    std::array<std::chrono::milliseconds, 32> m_limit;
    std::array<uint64_t, 32> m_silentSinceUs{}; // 0 = answering
};

// An MDB_* result code for an outcome (Data and Ack give MDB_OK).
int resultOf(Outcome o);

} // namespace ravlok::link
