#pragma once

#include "MdbPeer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ravlok::testkit {

// The three devices as a scripted peer plays them: sound replies for the whole initialisation,
// events that appear once acceptance is switched on, and the money they move.

// Change giver 0x08, level 3 with alternative payout, factor 5 with 2 decimals: types 0-5 are
// 0.05 to 2.00, each with a tube. Switching acceptance on inserts a 1.00 into its tube and a 0.20
// into the cash box (one POLL reply). A DISPENSE pays one coin per POLL, which reports busy
// meanwhile; a PAYOUT pays largest coins first, one coin per PAYOUT VALUE POLL.
class PeerChanger : public PeerDevice {
public:
    static constexpr double kInsertedValue = 1.20;

    uint8_t address() const override { return 0x08; }
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    std::vector<uint8_t> handle(uint8_t command, std::span<const uint8_t> data) override;
    void pollDelivered(std::span<const uint8_t> reply) override;
    double reportedValue() const override { return m_reported; }
    bool hasEvents() const override { return !m_events.empty(); }

    int coinsPaid() const { return m_paid; }
    double valuePaid() const { return m_valuePaid; }

private:
    std::vector<uint8_t> m_events;
    std::array<uint8_t, 16> m_tubes{40, 35, 30, 25, 20, 15};
    bool m_inserted = false;
    std::array<int, 16> m_toPay{}; // coins of DISPENSE still to come out
    int m_paid = 0;
    std::array<uint8_t, 16> m_payout{}; // coins of the last PAYOUT per type
    std::vector<int> m_payQueue;        // coin types of the PAYOUT still to come out
    double m_valuePaid = 0;
    double m_reported = 0;
};

// Bill validator 0x30, level 2 with escrow, factor 100 with 2 decimals: type 1 is 10.00.
// Switching acceptance on puts a bill of type 1 into escrow; once it is stacked, a bill of type 2
// (20.00) comes into escrow.
class PeerBillValidator : public PeerDevice {
public:
    static constexpr double kInsertedValue = 10.0;

    uint8_t address() const override { return 0x30; }
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    std::vector<uint8_t> handle(uint8_t command, std::span<const uint8_t> data) override;
    void pollDelivered(std::span<const uint8_t> reply) override;
    void ackDelivered(uint8_t command, std::span<const uint8_t> data) override;
    double reportedValue() const override { return m_reported; }
    bool hasEvents() const override { return !m_events.empty(); }

    int stacked() const { return m_stackedNow; }
    int returned() const { return m_returned; }

private:
    std::vector<uint8_t> m_events;
    bool m_inserted = false;
    int m_escrow = -1; // the type held in escrow
    int m_stacker = 100;
    int m_stackedNow = 0;
    int m_returned = 0;
    double m_escrowReported = 0; // the value of the bill the master knows in escrow
    double m_reported = 0;
};

// Coin validator 0x78 (our command set), factor 5 with 2 decimals. Switching acceptance on
// sends a 0.50 to slot 2 and a 1.00 to the cash box (one POLL reply).
class PeerCoinValidator : public PeerDevice {
public:
    static constexpr double kInsertedValue = 1.50;

    uint8_t address() const override { return 0x78; }
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    std::vector<uint8_t> handle(uint8_t command, std::span<const uint8_t> data) override;
    void pollDelivered(std::span<const uint8_t> reply) override;
    double reportedValue() const override { return m_reported; }
    bool hasEvents() const override { return !m_events.empty(); }

private:
    std::vector<uint8_t> m_events;
    bool m_inserted = false;
    double m_reported = 0;
};

} // namespace ravlok::testkit
