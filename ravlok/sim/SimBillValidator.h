#pragma once

#include "sim/SimPeripheral.h"

#include <array>
#include <chrono>
#include <deque>
#include <optional>

namespace ravlok::sim {

// A bill validator at 0x30 that answers like a real one: level 2 (or 1) with identification,
// 16 bill types of which seven are in use, escrow, a stacker with its capacity and full flag, and
// the acceptance and escrow enables of BILL TYPE honoured. Status conditions come on demand.
class SimBillValidator : public SimPeripheral {
public:
    static constexpr uint8_t kAddress = 0x30;
    static constexpr int kStackerCapacity = 500;
    static constexpr uint16_t kScaling = 500; // above 255 on purpose: the factor has 16 bits
    static constexpr int kDecimals = 2;
    static constexpr uint16_t kCountry = 0x1978; // EUR, BCD
    static constexpr const char* kManufacturer = "ZBV";
    static constexpr const char* kSerial = "000047110815";
    static constexpr const char* kModel = "NOTEREADER16";
    // Credit bytes of bill types 0-15: with the factor and 2 decimals 5.00, 10.00, 20.00, 50.00,
    // 100.00, 200.00 and 500.00; the rest unused.
    static constexpr std::array<uint8_t, 16> kCredit{1, 2, 4, 10, 20, 40, 100};

    // The MDB status codes a user can make it report once.
    enum class Status : uint8_t {
        Motor = 0x01,
        Sensor = 0x02,
        Busy = 0x03,
        RomChecksum = 0x04,
        Jammed = 0x05,
        BillRemoved = 0x07,
        CashBoxOut = 0x08,
        Disabled = 0x09,
        InvalidEscrow = 0x0A,
        Rejected = 0x0B,
        CreditedBillRemoved = 0x0C,
    };

    SimBillValidator();

    // A customer feeds a bill of a type (0-15; anything else is a bill it does not know).
    void insertBill(int type);
    void reportStatus(Status status);
    // Raw bytes for the next POLL replies, for tests of odd replies.
    void queuePollBytes(std::initializer_list<uint8_t> bytes);

    // Lasting conditions: reported on every POLL and no bill gets in while they last.
    void setJammed(bool on) { m_jammed = on; }
    bool jammed() const { return m_jammed; }
    void setCashBoxOut(bool on) { m_cashBoxOut = on; }
    bool cashBoxOut() const { return m_cashBoxOut; }

    // The next ESCROW is taken at once, but the bill needs `time` of bus time to reach the
    // stacker or come back out: POLL says "validator busy" meanwhile, then where it went. An
    // ESCROW in that time is acknowledged and changes nothing, and the bill counts as in escrow
    // until it has gone.
    void holdNextEscrow(std::chrono::milliseconds time) { m_nextHold = time; }
    bool escrowMoving() const { return m_moving.has_value(); }

    void setStackerCount(int count);
    int stackerCount() const { return m_stacked; }
    bool stackerFull() const { return m_stacked >= kStackerCapacity; }

    // Level 1 answers EXPANSION 37 00 only; level 2 also 37 01 and 37 02.
    void setLevel(int level) { m_level = level; }
    void setBillCredit(int type, uint8_t credit);

    std::optional<int> billInEscrow() const { return m_inEscrow; }
    uint16_t enableMask() const { return m_enable; }
    uint16_t escrowMask() const { return m_escrowEnable; }
    int resets() const { return m_resets; }
    int escrowCommands() const { return m_escrowCommands; }
    // ESCROW commands that came while the last bill was still on its way.
    int escrowCommandsWhileBusy() const { return m_escrowWhileBusy; }

protected:
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    Reply handle(uint8_t command, std::span<const uint8_t> data) override;
    void reset() override;

private:
    void powerUp();
    Reply pollReply();
    Reply escrow(bool stack);
    void finishMove();
    void stack(int type);
    void push(uint8_t event);
    std::vector<uint8_t> setupBytes() const;
    std::vector<uint8_t> identityBytes(bool withFeatures) const;

    std::array<uint8_t, 16> m_credit = kCredit;
    int m_level = 2;
    uint16_t m_enable = 0;
    uint16_t m_escrowEnable = 0;
    std::optional<int> m_inEscrow;
    std::chrono::milliseconds m_nextHold{0};
    std::optional<bool> m_moving; // the bill in escrow on its way: true to the stacker
    std::chrono::microseconds m_movedAt{0};
    int m_stacked = 0;
    bool m_jammed = false;
    bool m_cashBoxOut = false;
    std::deque<uint8_t> m_events;
    int m_resets = 0;
    int m_escrowCommands = 0;
    int m_escrowWhileBusy = 0;
};

} // namespace ravlok::sim
