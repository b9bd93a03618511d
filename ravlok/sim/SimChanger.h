#pragma once

#include "sim/SimPeripheral.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

namespace ravlok::sim {

// A level 3 change giver at 0x08, byte by byte: manufacturer "QVX", six coin types from 0.05 to
// 2.00 (scaling factor 5, two decimals) each with a tube, alternative payout, and a 32-column
// display written through our vendor EXPANSION sub-commands 0x10 (text) and 0x11 (size).
//
// The controls below stand for what happens at the machine: coins, the escrow lever, paying out
// by hand, filling the tubes, faults. Each queues what the next POLL reports. A payout keeps the
// changer busy for one POLL per coin; a slow one lets its coins out one by one (setPayoutPace,
// stallNextPayout), saying "payout busy" meanwhile.
//
// A tube may hold more coins than TUBE STATUS can say (setTubeCapacity, setTubeCount): counts
// there, and in coin events, stop at 255, the most the changer can be sure of.
class SimChanger : public SimPeripheral {
public:
    static constexpr int kTypes = 6;
    static constexpr int kColumns = 32;
    static constexpr uint8_t kScaling = 5;
    static constexpr uint8_t kDecimals = 2;
    static constexpr int kMostCoins = 999; // in one tube

    SimChanger();

    // A coin of a type: into its tube, the cash box when the tube is full or faulty, back out
    // (reported as rejected) when the type is not enabled or unknown. False for a type outside
    // 0-15.
    bool insertCoin(int type);
    void rejectCoin(int type); // the changer does not accept it: routing 11
    void insertSlug();
    void pressEscrowLever();
    // Pays one coin out by hand; false when manual dispense is off for the type or its tube is
    // empty.
    bool dispenseByHand(int type);
    void fillTubes();
    void emptyTubes();
    void setTubeCount(int type, int count); // 0 to kMostCoins
    void setTubeCapacity(int type, int capacity);
    void setTubeFault(int type, bool faulty);
    // A status code for the next POLL (0x07 tube jam, 0x0C coin jam, ...).
    void reportStatus(uint8_t code);
    // Events waiting for a POLL.
    size_t queuedEvents() const { return m_events.size(); }

    // The answer to the next DISPENSE gets lost on the wire, after the changer carried it out or
    // before it could.
    void dropNextDispenseAnswer(bool carriedOut) { m_dropDispense = carriedOut ? 2 : 1; }

    // A slow payout: one coin comes out every `pollsPerCoin` POLLs or PAYOUT VALUE POLLs and the
    // tube counts drop as they go; PAYOUT VALUE POLL says 00 while nothing came out since it last
    // asked. 0, the default, pays at once and stays busy for one POLL per coin.
    void setPayoutPace(int pollsPerCoin) { m_pollsPerCoin = std::max(pollsPerCoin, 0); }
    // The next payout stops after its first coin for `time` of bus time (a coin stuck on its way
    // out), busy all along, then goes on at its pace (one coin per POLL at the least).
    void stallNextPayout(std::chrono::milliseconds time) { m_nextStall = time; }

    // Without it the changer offers no alternative payout (feature b0) and pays by DISPENSE only.
    void setAlternativePayout(bool on) { m_offersPayout = on; }
    void setDisplay(bool present) { m_hasDisplay = present; }

    int tubeCount(int type) const;
    int tubeCapacity(int type) const;
    bool tubeFull(int type) const;
    bool tubeFaulty(int type) const;
    uint16_t coinEnables() const { return m_coinEnable; }
    uint16_t manualEnables() const { return m_manualEnable; }
    bool busy() const { return m_busyPolls > 0 || !m_slow.coins.empty(); }
    // DISPENSE commands received and PAYOUTs carried out since the changer was made.
    int dispenses() const { return m_dispenses; }
    int payouts() const { return m_payouts; }
    // DISPENSE or PAYOUT commands that came while a payout was still under way (their coins
    // follow those of the first).
    int payoutCommandsWhileBusy() const { return m_whileBusy; }
    // Coins of a type that left the tubes for DISPENSE or PAYOUT since the changer was made (not
    // those paid out by hand).
    int coinsPaidOut(int type) const;
    // Accepted coins whose events a RESET wiped before a POLL reported them.
    int coinsLostAtReset() const { return m_lostAtReset; }

    // The display as it shows now: 32 columns.
    std::string displayLine() const;
    bool displayFlashing() const { return m_flash; }
    bool displayScrolling() const { return m_scroll; }
    // Moves scrolling text on by one column.
    void advanceScroll();

protected:
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    Reply handle(uint8_t command, std::span<const uint8_t> data) override;
    void reset() override;

private:
    Reply expansion(std::span<const uint8_t> data);
    Reply pollReply();
    Reply setupReply() const;
    Reply tubeStatusReply() const;
    Reply identification() const;
    Reply displayPage(std::span<const uint8_t> data);
    void showText(int attributes, int x, int y, const std::string& text);
    int pay(int type, int n);
    int queueCoins(int type, int n, bool byPayout);
    bool slowPayout() const;
    bool advancePayout();
    void payOne();
    Reply valuePollReply();
    bool hasType(int type) const { return type >= 0 && type < kTypes; }
    void powerUp();

    // A payout whose coins come out one by one.
    struct Slow {
        struct Coin {
            int type;
            bool byPayout; // PAYOUT rather than DISPENSE
        };
        std::deque<Coin> coins; // still to come out, in order
        int polls = 0;          // since the last coin
        std::chrono::milliseconds stall{0};
        bool stallAfterFirst = false;
        std::chrono::microseconds stalledUntil{0};
    };

    std::array<int, kTypes> m_count{};
    std::array<int, kTypes> m_capacity{};
    std::array<bool, kTypes> m_fault{};
    std::array<int, 16> m_paidOut{};
    uint16_t m_coinEnable = 0;
    uint16_t m_manualEnable = 0;
    uint32_t m_features = 0;
    bool m_offersPayout = true;
    bool m_hasDisplay = true;
    std::deque<std::vector<uint8_t>> m_events;
    int m_busyPolls = 0;
    std::array<int, 16> m_payoutCoins{}; // coins per type of the last PAYOUT
    int m_payoutUnreported = 0;          // scaled value not yet told by PAYOUT VALUE POLL
    int m_dispenses = 0;
    int m_dropDispense = 0; // 1: ignore the next DISPENSE, 2: carry it out without answering
    int m_payouts = 0;
    int m_whileBusy = 0;
    int m_lostAtReset = 0;
    int m_pollsPerCoin = 0;
    std::chrono::milliseconds m_nextStall{0};
    Slow m_slow;

    std::string m_line = std::string(kColumns, ' ');
    std::string m_pending; // display text arriving page by page
    bool m_flash = false;
    bool m_scroll = false;
    std::string m_scrollText;
    size_t m_scrollPos = 0;
};

} // namespace ravlok::sim
