/*
 * Rolls the dice to arm late answers, floods, stalls and escrow holds on the simulated devices, or
 * to resize a coin tube. The payout and escrow hooks run before the command they disturb, since
 * they only set up what the device does next. Each action that is played raises a counter and
 * leaves a journal line, so a mismatch found later can be read against what came just before it.
 * Counters record what was armed, not what a device went on to do.
 */
#include "bench/SoakMisbehaviour.h"

#include "sim/SimBillValidator.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <chrono>
#include <cstdio>
#include <span>
#include <string>

using ravlok::sim::SimBillValidator;
using ravlok::sim::SimChanger;
using std::chrono::milliseconds;

namespace soak {
namespace {

// Commands (offsets from the address) whose answer may come late. Never POLL: a late POLL answer
// with events that lands in the wait for another command is acknowledged there, and the device
// takes the events as delivered, a loss no master can undo.
constexpr int kChangerCommands[] = {0, 1, 2, 4, 5, 7};
constexpr int kBillValidatorCommands[] = {0, 1, 2, 4, 5, 6, 7};
constexpr int kCoinValidatorCommands[] = {0, 1, 4, 7};

// Later than the master's response time and its retries together (four tries of 5 ms).
constexpr int kLateMinMs = 30;
constexpr int kLateMaxMs = 200;

// The library waits 8 s in a money call; a stall meant to outlast it is longer, with a margin.
constexpr int kLongStallMinMs = 9500;
constexpr int kLongStallMaxMs = 13000;

// Coins a swapped-in tube can hold; must stay well above 256 for the range picked in serviceTube.
constexpr int kBigTube = 500;
constexpr int kEscrow = 5;

} // namespace

milliseconds Misbehaviour::lateness() {
    return milliseconds(m_dice.pick(kLateMinMs, kLateMaxMs));
}

void Misbehaviour::note(const std::string& what) {
    constexpr size_t kJournal = 40;
    char when[32];
    std::snprintf(
        when, sizeof when, "%9.3f s  ",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count());
    m_journal.push_back(when + what);
    // Each call adds one line, so dropping one is enough to keep the journal at 40, oldest first.
    if (m_journal.size() > kJournal)
        m_journal.pop_front();
}

void Misbehaviour::printJournal() const {
    std::printf("  the last misbehaviour before it:\n");
    for (const std::string& line : m_journal)
        std::printf("    %s\n", line.c_str());
}

void Misbehaviour::lateAnswer(ravlok::sim::SimPeripheral& device) {
    // Any address that is neither the changer's nor the bill validator's gets the coin validator's
    // list.
    std::span<const int> commands = kCoinValidatorCommands;
    if (device.address() == 0x08)
        commands = kChangerCommands;
    else if (device.address() == SimBillValidator::kAddress)
        commands = kBillValidatorCommands;
    // pick includes both ends, hence the size less one: four commands give indices 0 to 3.
    const int command = commands[size_t(m_dice.pick(0, int(commands.size()) - 1))];
    const milliseconds late = lateness();
    device.answerLate(late, command);
    ++m_counts.lateAnswers;
    note(device.name() + ": the next answer to command " + std::to_string(command) + " comes " +
         std::to_string(late.count()) + " ms late");
}

milliseconds Misbehaviour::flood(ravlok::sim::SimBus& bus, bool outlastingDevices) {
    // The shortest non-response time is the changer's and the coin validator's 2 s.
    const milliseconds time(outlastingDevices ? m_dice.pick(2500, 6000) : m_dice.pick(100, 1500));
    bus.flood(time);
    // Both branches are counters themselves, not copies, so the increment lands in the chosen one.
    ++(outlastingDevices ? m_counts.longFloods : m_counts.floods);
    note("the line floods for " + std::to_string(time.count()) + " ms");
    return time;
}

void Misbehaviour::changePace(SimChanger& changer) {
    const int pace = m_dice.pick(0, 5);
    changer.setPayoutPace(pace);
    ++m_counts.paceChanges;
    note("the changer pays one coin every " + std::to_string(pace) + " polls (0: at once)");
}

// The late answer and the stall are rolled separately, so one payout can get both.
void Misbehaviour::beforePayout(SimChanger& changer, int command) {
    if (m_dice.chance(0.08)) {
        const milliseconds late = lateness();
        changer.answerLate(late, command);
        ++m_counts.lateAnswers;
        // Counted in both totals: this one is a subset of lateAnswers.
        ++m_counts.latePayoutAnswers;
        note("the changer answers the payout's command " + std::to_string(command) + " " +
             std::to_string(late.count()) + " ms late");
    }
    milliseconds stall(0);
    if (m_dice.chance(0.04)) {
        stall = milliseconds(m_dice.pick(kLongStallMinMs, kLongStallMaxMs));
        // The short stall is rolled only when the long one misses, so its real chance is 0.96 *
        // 0.12, about 11.5 %.
        ++m_counts.longStalls;
    } else if (m_dice.chance(0.12)) {
        stall = milliseconds(m_dice.pick(300, 5000));
        ++m_counts.shortStalls;
    }
    // Zero means no stall was rolled; both ranges start above it.
    if (stall.count() > 0) {
        changer.stallNextPayout(stall);
        note("the next payout sticks after its first coin for " + std::to_string(stall.count()) +
             " ms");
    }
}

void Misbehaviour::beforeEscrow(SimBillValidator& validator) {
    if (m_dice.chance(0.08)) {
        const milliseconds late = lateness();
        validator.answerLate(late, kEscrow);
        ++m_counts.lateAnswers;
        ++m_counts.latePayoutAnswers;
        note("the validator answers ESCROW " + std::to_string(late.count()) + " ms late");
    }
    // As with payouts, the longer hold is rolled first and excludes the shorter, which comes up in
    // about 24 % of calls (0.97 * 0.25).
    milliseconds hold(0);
    if (m_dice.chance(0.03)) {
        hold = milliseconds(m_dice.pick(8000, 12000));
        ++m_counts.longEscrowHolds;
    } else if (m_dice.chance(0.25)) {
        hold = milliseconds(m_dice.pick(300, 5000));
        ++m_counts.escrowHolds;
    }
    if (hold.count() > 0) {
        validator.holdNextEscrow(hold);
        note("the validator is busy for " + std::to_string(hold.count()) + " ms after ESCROW");
    }
}

// Switches between two states by call: a tube of usual size 70 becomes 500 with 256 to 450 coins,
// and the next call makes it 70 again with 35 coins. The type must be 0 to 5, as it indexes
// m_usualCapacity unchecked.
void Misbehaviour::serviceTube(SimChanger& changer, int type) {
    int& usual = m_usualCapacity[size_t(type)];
    // The capacity must be remembered before the first swap, or the big tube would be taken for
    // the usual one.
    if (usual == 0)
        usual = changer.tubeCapacity(type);
    if (changer.tubeCapacity(type) != usual) {
        changer.setTubeCapacity(type, usual);
        changer.setTubeCount(type, usual / 2);
        note("tube " + std::to_string(type) + " is its usual size again");
        return;
    }
    changer.setTubeCapacity(type, kBigTube);
    // 256 is the first count that does not fit in one byte; the upper end leaves room for 50 more
    // coins.
    changer.setTubeCount(type, m_dice.pick(256, kBigTube - 50));
    ++m_counts.overfilledTubes;
    note("tube " + std::to_string(type) + " holds " + std::to_string(changer.tubeCount(type)) +
         " coins");
}

} // namespace soak
