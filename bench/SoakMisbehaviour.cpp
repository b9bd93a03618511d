#include "bench/SoakMisbehaviour.h"

#include "sim/SimBillValidator.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <chrono>
#include <span>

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

constexpr int kBigTube = 500;
constexpr int kEscrow = 5;

} // namespace

milliseconds Misbehaviour::lateness() {
    return milliseconds(m_dice.pick(kLateMinMs, kLateMaxMs));
}

void Misbehaviour::lateAnswer(ravlok::sim::SimPeripheral& device) {
    std::span<const int> commands = kCoinValidatorCommands;
    if (device.address() == 0x08)
        commands = kChangerCommands;
    else if (device.address() == SimBillValidator::kAddress)
        commands = kBillValidatorCommands;
    const int command = commands[size_t(m_dice.pick(0, int(commands.size()) - 1))];
    device.answerLate(lateness(), command);
    ++m_counts.lateAnswers;
}

void Misbehaviour::flood(ravlok::sim::SimBus& bus) {
    bus.flood(milliseconds(m_dice.pick(100, 3000)));
    ++m_counts.floods;
}

void Misbehaviour::changePace(SimChanger& changer) {
    changer.setPayoutPace(m_dice.pick(0, 5));
    ++m_counts.paceChanges;
}

void Misbehaviour::beforePayout(SimChanger& changer, int command) {
    if (m_dice.chance(0.08)) {
        changer.answerLate(lateness(), command);
        ++m_counts.lateAnswers;
        ++m_counts.latePayoutAnswers;
    }
    if (m_dice.chance(0.04)) {
        changer.stallNextPayout(milliseconds(m_dice.pick(kLongStallMinMs, kLongStallMaxMs)));
        ++m_counts.longStalls;
    } else if (m_dice.chance(0.12)) {
        changer.stallNextPayout(milliseconds(m_dice.pick(300, 5000)));
        ++m_counts.shortStalls;
    }
}

void Misbehaviour::beforeEscrow(SimBillValidator& validator) {
    if (m_dice.chance(0.08)) {
        validator.answerLate(lateness(), kEscrow);
        ++m_counts.lateAnswers;
        ++m_counts.latePayoutAnswers;
    }
    if (m_dice.chance(0.03)) {
        validator.holdNextEscrow(milliseconds(m_dice.pick(8000, 12000)));
        ++m_counts.longEscrowHolds;
    } else if (m_dice.chance(0.25)) {
        validator.holdNextEscrow(milliseconds(m_dice.pick(300, 5000)));
        ++m_counts.escrowHolds;
    }
}

void Misbehaviour::serviceTube(SimChanger& changer, int type) {
    int& usual = m_usualCapacity[size_t(type)];
    if (usual == 0)
        usual = changer.tubeCapacity(type);
    if (changer.tubeCapacity(type) != usual) {
        changer.setTubeCapacity(type, usual);
        changer.setTubeCount(type, usual / 2);
        return;
    }
    changer.setTubeCapacity(type, kBigTube);
    changer.setTubeCount(type, m_dice.pick(256, kBigTube - 50));
    ++m_counts.overfilledTubes;
}

} // namespace soak
