/*
 * Keeps a queue of poll replies that starts with the just-reset code. A POLL takes the front
 * entry, and an empty queue gives a bare ACK.
 */
#include "sim/SimTestPeripheral.h"

namespace ravlok::sim {
namespace {
constexpr uint8_t kReset = 0;
constexpr uint8_t kPoll = 3;
} // namespace

SimTestPeripheral::SimTestPeripheral(uint8_t address, uint8_t justResetCode)
    : SimPeripheral(address, "test device"), m_justResetCode(justResetCode) {
    powerUp();
}

int SimTestPeripheral::dataLength(uint8_t command, std::span<const uint8_t>) const {
    return command == kReset || command == kPoll ? 0 : kUnknown;
}

Reply SimTestPeripheral::handle(uint8_t command, std::span<const uint8_t>) {
    if (command == kReset) {
        reset();
        return Reply::ack();
    }
    if (m_polls.empty())
        return Reply::ack();
    // Taken off at once: the base repeats it on the next POLL until the master ACKs it.
    Reply r = Reply::bytes(std::move(m_polls.front()));
    m_polls.pop_front();
    return r;
}

void SimTestPeripheral::acknowledged(uint8_t command) {
    if (command == kPoll)
        ++m_acked;
}

void SimTestPeripheral::reset() {
    // The constructor calls powerUp directly, so the count stays 0 until a reset arrives.
    ++m_resets;
    powerUp();
}

void SimTestPeripheral::powerUp() {
    // Replies queued before the reset are dropped, which puts the just-reset code first.
    m_polls.clear();
    m_polls.push_back({m_justResetCode});
}

} // namespace ravlok::sim
