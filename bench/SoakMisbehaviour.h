#pragma once

#include "bench/SoakDice.h"

#include <array>
#include <chrono>
#include <deque>
#include <string>

namespace ravlok::sim {
class SimBus;
class SimPeripheral;
class SimChanger;
class SimBillValidator;
} // namespace ravlok::sim

namespace soak {

// How often the soak played each way real devices misbehave beyond a fault on one block.
struct MisbehaviourCounts {
    long lateAnswers = 0;       // an answer after the master gave up on it
    long latePayoutAnswers = 0; // of those, the answer to a command that starts a payout or ESCROW
    long floods = 0;            // a device talking on its own for a while
    long longFloods = 0;        // ... for longer than the devices' non-response time
    long paceChanges = 0;       // the changer's payout speed changed
    long shortStalls = 0;       // a payout stuck for a few seconds
    long longStalls = 0;        // stuck for longer than the library waits in a money call
    long escrowHolds = 0;       // the validator busy for seconds after ESCROW
    long longEscrowHolds = 0;   // ... for longer than the library's money-call limit
    long overfilledTubes = 0;   // a tube holding more coins than TUBE STATUS can say
};

// Plays those misbehaviours on the simulated devices at random, and keeps a journal of the last
// ones played, to say what came before a mismatch. Hold the library's lock.
class Misbehaviour {
public:
    explicit Misbehaviour(Dice& dice) : m_dice(dice) {}

    // One of the device's commands other than POLL will be answered after the master gave up.
    void lateAnswer(ravlok::sim::SimPeripheral& device);
    // A flood shorter than any device's non-response time, or (longer) one that outlasts it;
    // returns how long it lasts.
    std::chrono::milliseconds flood(ravlok::sim::SimBus& bus, bool outlastingDevices);
    void changePace(ravlok::sim::SimChanger& changer);
    // Now and then the next payout gets stuck after its first coin, or the answer to the command
    // that starts it (`command`: DISPENSE or EXPANSION) comes after the master gave up.
    void beforePayout(ravlok::sim::SimChanger& changer, int command);
    // Now and then the bill takes seconds to leave escrow, or the ESCROW answer comes late.
    void beforeEscrow(ravlok::sim::SimBillValidator& validator);
    // The operator fills a tube beyond what TUBE STATUS can say, or puts back its usual tube.
    void serviceTube(ravlok::sim::SimChanger& changer, int type);

    const MisbehaviourCounts& counts() const { return m_counts; }

    // A line for the journal, with the time since the run began.
    void note(const std::string& what);
    void printJournal() const;

private:
    std::chrono::milliseconds lateness();

    Dice& m_dice;
    MisbehaviourCounts m_counts;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::deque<std::string> m_journal;
    std::array<int, 6> m_usualCapacity{}; // 0 until first seen
};

} // namespace soak
