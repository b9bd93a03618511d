#pragma once

#include "sim/SimPeripheral.h"

#include <deque>

namespace ravlok::sim {

// The simplest device that behaves like one: RESET gets ACK, the next POLL reports "just reset",
// later POLLs report what a test queued or a bare ACK. Every other command is unknown to it.
class SimTestPeripheral : public SimPeripheral {
public:
    SimTestPeripheral(uint8_t address, uint8_t justResetCode);

    // Bytes the next POLL reports (one reply per call).
    void queuePoll(std::vector<uint8_t> bytes) { m_polls.push_back(std::move(bytes)); }
    // RESET commands and bus resets seen since power-up.
    int resets() const { return m_resets; }
    int acknowledgedPolls() const { return m_acked; }

protected:
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    Reply handle(uint8_t command, std::span<const uint8_t> data) override;
    void acknowledged(uint8_t command) override;
    void reset() override;

private:
    void powerUp();

    uint8_t m_justResetCode;
    std::deque<std::vector<uint8_t>> m_polls;
    int m_resets = 0;
    int m_acked = 0;
};

} // namespace ravlok::sim
