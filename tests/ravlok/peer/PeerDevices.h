#pragma once

#include "peer/MdbPeer.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace ravlok::testkit {

// The three devices as a scripted peer plays them: sound replies for the whole initialisation,
// events that appear once acceptance is switched on, and the money they move.

// Change giver 0x08, factor 5 with 2 decimals: types 0-5 are 0.05 to 2.00, each with a tube.
// Switching acceptance on inserts a 1.00 into its tube, a 0.20 and any extra 2.00 coins into the
// cash box (one POLL reply). A payout (DISPENSE, or PAYOUT with the coins chosen largest first)
// pays one coin per so many POLLs or PAYOUT VALUE POLLs, and POLL reports "payout busy" until
// it is done. A tube may hold more coins than TUBE STATUS can say: the count there stops at 255.
// Two faults real changers are known for: coins that stay in the tube without a word (a jam the
// changer does not notice: the payout just ends), and a firmware that answers PAYOUT VALUE POLL
// with the same value for ever after a PAYOUT, while PAYOUT STATUS keeps the true count.
struct ChangerConfig {
    int level = 3;
    bool alternativePayout = true; // level 3: offers feature b0
    std::array<int, 6> tubes{40, 35, 30, 25, 20, 15};
    int extraTwoEuros = 0;     // 2.00 coins into the cash box with the first enable (at most 6)
    int pollsPerCoin = 1;      // a slow payout: one coin every this many polls
    bool lastCoinJams = false; // the last coin of a payout stays in until release()
    int keepsSilently = 0;     // the last coins of each payout that stay in, no status said
    int endlessValue = 0;      // PAYOUT VALUE POLL says this, never ACK, once a PAYOUT came
};

class PeerChanger : public PeerDevice {
public:
    static constexpr double kInsertedValue = 1.20;

    PeerChanger() : PeerChanger(ChangerConfig{}) {}
    explicit PeerChanger(const ChangerConfig& config);

    uint8_t address() const override { return 0x08; }
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    std::vector<uint8_t> handle(uint8_t command, std::span<const uint8_t> data) override;
    void pollDelivered(std::span<const uint8_t> reply) override;
    double reportedValue() const override { return m_reported; }
    bool hasEvents() const override { return !m_events.empty() || !m_afterReset.empty(); }

    int coinsPaid() const { return m_paid; }         // by DISPENSE
    double valuePaid() const { return m_valuePaid; } // by PAYOUT
    // Everything that came out, by either command, in cents.
    int coinsOut() const { return m_coinsOut; }
    int tubeCount(int type) const { return m_tubes[static_cast<size_t>(type)]; }
    int centsOut() const { return m_centsOut; }
    bool paying() const { return !m_payQueue.empty(); }
    // The jammed coin comes free: the payout ends on the next polls.
    void release() { m_released = true; }
    // The POLL replies after the next RESET, one per POLL, in place of a lone "just reset".
    void afterNextReset(std::vector<std::vector<uint8_t>> replies) {
        m_nextReset = std::move(replies);
    }

private:
    void tick();
    void payOne();
    void keepSome();

    ChangerConfig m_config;
    std::vector<uint8_t> m_events;
    std::vector<std::vector<uint8_t>> m_afterReset; // POLL replies still to come after a RESET
    std::vector<std::vector<uint8_t>> m_nextReset;
    std::array<int, 16> m_tubes{};
    bool m_inserted = false;
    bool m_byDispense = false;          // the payout under way came from DISPENSE
    std::vector<int> m_payQueue;        // coin types of the payout still to come out
    std::array<uint8_t, 16> m_payout{}; // coins of the last PAYOUT per type
    int m_sinceValuePoll = 0;           // scaled value paid since the last PAYOUT VALUE POLL
    bool m_payoutSeen = false;
    int m_ticks = 0;
    bool m_released = false;
    int m_paid = 0;
    double m_valuePaid = 0;
    int m_coinsOut = 0;
    int m_centsOut = 0;
    double m_reported = 0;
};

// Bill validator 0x30, level 2 with escrow, factor 100 with 2 decimals: type 1 is 10.00.
// Switching acceptance on puts a bill of type 1 into escrow; once it is stacked, a bill of type 2
// (20.00) comes into escrow. A slow validator answers POLL with "validator busy" for a while after
// each ESCROW before it reports where the bill went.
struct BillValidatorConfig {
    int stacker = 100; // bills in the stacker at the start
    std::chrono::milliseconds busyAfterEscrow{0};
};

class PeerBillValidator : public PeerDevice {
public:
    static constexpr double kInsertedValue = 10.0;

    PeerBillValidator() = default;
    explicit PeerBillValidator(const BillValidatorConfig& config)
        : m_busyFor(config.busyAfterEscrow), m_stacker(config.stacker) {}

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
    std::chrono::milliseconds m_busyFor{0};
    std::chrono::steady_clock::time_point m_busyUntil;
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
