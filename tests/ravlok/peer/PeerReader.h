#pragma once

#include "peer/MdbPeer.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace ravlok::testkit {

// A cashless reader at 0x10 as the peer plays it, from the MDB rules for readers: the states
// Inactive, Disabled, Enabled, Session Idle and Vend, level 1, scale 5 with 2 decimals, and
// every command outside its state acknowledged and reported as COMMAND OUT OF SEQUENCE (0B).
// SETUP config data and REQUEST ID are answered directly; VEND REQUEST, SESSION COMPLETE and
// READER CANCEL get an ACK and their answer on a later POLL. The first READER ENABLE brings a
// card with 10.00; a vend is charged when it is approved and refunded on VEND FAILURE; a vend
// approved and never ended counts as sold at a RESET. A POLL reply the master did not ACK comes
// again (MdbPeer does that). Its config offers no multivend: after a vend was sold or failed, a
// second VEND REQUEST in the same session is out of sequence. A VEND REQUEST that comes again
// with the same bytes while its vend runs is the master's repeat of a command whose answer it
// missed: acknowledged, and counted once.
class PeerReader : public PeerDevice {
public:
    static constexpr int kCardCents = 1000;

    uint8_t address() const override { return 0x10; }
    uint8_t pollCommand() const override { return 2; }
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    std::vector<uint8_t> handle(uint8_t command, std::span<const uint8_t> data) override;
    void pollDelivered(std::span<const uint8_t> reply) override;
    double reportedValue() const override { return 0; } // a reader moves no credit
    bool hasEvents() const override { return !m_events.empty(); }

    int sold() const { return m_sold; }
    int soldCents() const { return m_soldCents; }
    int balance() const { return m_balance; }
    // Vends it opened (a repeat of the same request is no second one).
    int vendRequests() const { return m_vendRequests; }
    int cashSales() const { return m_cashSales; }
    int outOfSequence() const { return m_outOfSequence; }
    int resets() const { return m_resets; }
    bool inSession() const { return m_state == State::Session || m_state == State::Vend; }

private:
    enum class State { Inactive, Disabled, Enabled, Session, Vend };
    std::vector<uint8_t> outOfSequenceAck();
    void queue(std::vector<uint8_t> message);

    State m_state = State::Inactive;
    std::deque<std::vector<uint8_t>> m_events{{0x00}}; // JUST RESET after power-up
    std::vector<std::vector<uint8_t>> m_sent;          // the messages of the POLL reply out now
    bool m_cardGiven = false;
    int m_balance = kCardCents;
    int m_approved = -1;            // cents charged for the vend in progress
    std::vector<uint8_t> m_request; // the VEND REQUEST of the vend in progress
    bool m_vended = false;          // this session had its one vend
    int m_sold = 0;
    int m_soldCents = 0;
    int m_vendRequests = 0;
    int m_cashSales = 0;
    int m_outOfSequence = 0;
    int m_resets = 0;
};

} // namespace ravlok::testkit
