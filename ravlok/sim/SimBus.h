#pragma once

#include "link/LinkTiming.h"
#include "link/WordPort.h"
#include "sim/SimPeripheral.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ravlok::sim {

// The simulated bus and interface, in process: the master's words reach every peripheral one at
// a time, their replies queue up for receive(). The interface has four auxiliary outputs.
//
// Time is virtual unless the wire-time model is on: a reply word that is "late" simply waits in
// the queue while receive() times out, and nothing sleeps, so tests run fast. With the model on,
// every word takes its 11 bit times at 9600 baud and waits really happen.
//
// What takes a device time (a payout, a bill on its way, a late answer, a flood) runs on the bus
// clock, now(): real time, so that it compares with the library's own limits, which are real
// time too. A wait the bus skipped does not move it (a master that checks the real clock and asks
// again would otherwise run it ahead without end); a late answer due within a wait arrives in
// it. Tests move the clock on with skipTime().
//
// The link's calls take mutex() for each call; whoever works the peripherals from another thread
// (the debug window) holds it meanwhile. A transaction is not atomic under it: a peripheral
// answers from what it holds when the block is complete, as a real one does.
class SimBus : public link::WordPort {
public:
    static constexpr uint8_t kAuxMask = 0x0F;

    SimBus() = default;

    // The bus owns its peripherals; one per address.
    SimPeripheral& attach(std::unique_ptr<SimPeripheral> peripheral);
    // The peripheral at an MDB address (0x08, 0x30, ...), or null.
    SimPeripheral* peripheral(uint8_t address) const;
    template <class T> T* peripheralAs(uint8_t address) const {
        return dynamic_cast<T*>(peripheral(address));
    }

    void setWireTime(bool on) { m_wireTime = on; }
    bool wireTime() const { return m_wireTime; }

    // Time since the bus was made: real time plus what skipTime() added.
    std::chrono::microseconds now() const;
    // Moves the bus clock on at once, as if that much time passed with the line quiet.
    void skipTime(std::chrono::microseconds time) { m_skippedUs += time.count(); }

    // A peripheral talks on its own for `time`: every word the master reads meanwhile is its
    // babble (data words, never one with the mode bit, so it never ends a reply), and whatever
    // the devices answer in that time is lost in it. They still hear the master, whose line is
    // a wire of its own.
    void flood(std::chrono::milliseconds time);
    bool flooding() const { return now().count() < m_floodUntilUs; }
    // Late answers (SimPeripheral::answerLate) the master started to read.
    int lateAnswersRead() const { return m_lateRead; }

    // What the master broke of MDB's rules, as the peripherals saw it.
    RuleRecorder& rules() { return m_rules; }
    const RuleRecorder& rules() const { return m_rules; }

    uint8_t auxOutputs() const { return m_aux; }
    std::mutex& mutex() const { return m_mutex; }

    int send(std::span<const link::Word> words) override;
    int receive(link::Word& word, std::chrono::microseconds timeout) override;
    void discardInput() override;
    int busReset() override;
    bool hasAuxOutputs() const override { return true; }
    int setAuxOutputs(uint8_t value, uint8_t mask) override;
    std::string describe() const override { return "simulated bus"; }

private:
    // A late answer (TimedWord::heldBack) waiting for its time.
    struct Held {
        uint8_t address;
        std::chrono::microseconds at;
        std::vector<TimedWord> words;
    };

    void pass(std::chrono::microseconds t);
    void releaseDue(std::chrono::microseconds upTo);
    std::optional<std::chrono::microseconds> nextRelease() const;

    mutable std::mutex m_mutex;
    RuleRecorder m_rules; // before the peripherals, which point at it
    std::vector<std::unique_ptr<SimPeripheral>> m_peripherals;
    std::deque<TimedWord> m_rx;
    std::vector<Held> m_held;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    // Set from the thread that works the devices, read under the mutex: atomic, as the clock is
    // read inside the locked calls too.
    std::atomic<int64_t> m_skippedUs{0};
    std::atomic<int64_t> m_floodUntilUs{0};
    uint8_t m_babble = 0;
    std::atomic<int> m_lateRead{0};
    bool m_wireTime = false;
    uint8_t m_aux = 0;
    std::chrono::steady_clock::time_point m_lastReplyEnd{}; // wire-time model: for the ACK deadline
    std::chrono::steady_clock::time_point m_wireClock{}; // wire-time model: where the wire is now
};

} // namespace ravlok::sim
