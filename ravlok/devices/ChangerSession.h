#pragma once

#include "devices/ChangerPoll.h"
#include "devices/DeviceSession.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace ravlok::devices {

// What the changer's SETUP reply says.
struct ChangerSetup {
    int level = 0;
    uint16_t country = 0; // BCD as sent
    int scaling = 1;
    int decimals = 0;
    uint16_t routing = 0;             // bit n: type n has a tube
    std::array<uint8_t, 16> credit{}; // value / scaling; 0 unused, 0xFF a vend token

    static constexpr uint8_t kToken = 0xFF;
    // Credit units of a coin type (0 for unused types and tokens).
    int units(int type) const;
    // The money value: units x scaling / 10^decimals.
    double value(int type) const;
    Money money(int type) const { return Money::of(units(type), decimals); }
    double unitsToMoney(long long units) const;
    bool hasTube(int type) const { return (routing >> type) & 1; }
};

// What EXPANSION IDENTIFICATION says (level 3 changers only).
struct ChangerIdentity {
    std::string manufacturer; // three letters
    std::string serial;
    std::string model;
    std::array<uint8_t, 2> version{};  // BCD
    std::array<uint8_t, 4> features{}; // MSB first as sent
    uint32_t featureBits() const;
};

struct ChangerTubes {
    std::array<int, 16> count{};
    uint16_t full = 0;
};

// The master's side of the change giver at 0x08.
class ChangerSession : public DeviceSession {
public:
    static constexpr uint8_t kAddress = 0x08;
    // Vendor EXPANSION sub-commands of our changers' display.
    static constexpr uint8_t kDisplayText = 0x10;
    static constexpr uint8_t kDisplayInfo = 0x11;
    static constexpr uint32_t kAlternativePayout = 1u << 0; // feature b0
    static constexpr size_t kMaxDisplayText = 255;

    ChangerSession(link::MdbLink& link, Ledger& ledger);

    std::string manufacturerCode() const override { return m_identity.manufacturer; }
    const ChangerSetup& setup() const { return m_setup; }
    const ChangerIdentity& identity() const { return m_identity; }
    bool alternativePayout() const { return m_enabledFeatures & kAlternativePayout; }
    int displayColumns() const { return m_displayColumns; }

    // The window's open and close: close disables acceptance, open sends the enables again.
    bool opened() const { return m_opened; }
    int open();
    int close();

    // The text of the last failure of the calls below.
    const std::string& detail() const { return m_detail; }

    int readSetup();
    int readTubes(ChangerTubes& out);
    // Coin acceptance and manual dispense, both for the same types (bit n = type n).
    int setEnables(uint16_t types);

    // One POLL. Its events go to the Ledger and to the queue of poll records; creditChanged says
    // whether a coin moved the credit and the statistics.
    void poll(bool& creditChanged);
    bool hasRecords() const { return !m_records.empty(); }
    // The next queued record, or an empty one.
    ChangerPollRecord takeRecord();
    const TCHGPoll& lastPoll() const { return m_last; }
    void setLastPoll(const ChangerPollRecord& r) {
        m_last = r.poll;
        m_lastDetail = r.detail;
    }
    // The detail text of the last record's ErrorCode: this changer's own, whatever another
    // device reported with the same code since.
    const std::string& lastPollDetail() const { return m_lastDetail; }
    // Keeps a condition the changer reported in the records handed out for a while.
    ChangerConditionHold& conditionHold() { return m_hold; }

    // Pays out number[t] coins of each type. Checks every tube before paying anything.
    int dispenseCoins(const std::array<int, 16>& number);
    // Pays out an amount (currency units); amount comes back as what was paid, and the credit
    // loses the same.
    int dispenseValue(double& amount, bool force);
    int writeDisplay(int attributes, int x, int y, std::string_view text);

    // Pauses between POLLs while a payout runs. Tests set it to 0.
    void setPayoutPollInterval(std::chrono::milliseconds t) { m_payoutPollInterval = t; }
    // How long one money call waits for the changer to finish before it gives up and leaves the
    // rest of the payout to be counted by the following polls.
    static constexpr auto kMoneyCallLimit = std::chrono::seconds(8);

protected:
    int initialise() override;

private:
    int fail(int code, std::string detail);
    int readIdentity();
    bool isJustReset(std::span<const uint8_t> reply) const override;
    void eventsBeforeJustReset(std::span<const uint8_t> reply) override;
    void handleReply(std::span<const uint8_t> reply, bool& creditChanged, bool duringPayout);
    void queue(std::vector<ChangerPollRecord> records);

    // How a wait for the end of a payout ended.
    struct PayoutWait {
        int result = MDB_OK;   // MDB_ERR_BUSY: still paying when the call's time ran out
        bool busySeen = false; // the changer said it was paying: it took the command
        bool valueSeen = false;
        bool fault = false; // a tube jam or tube sensor fault during the payout
        int units = 0;      // PAYOUT VALUE POLL: credit units reported paid
    };
    // POLLs until the changer no longer reports busy. Until it has reported busy once, that takes
    // quietPolls answers without busy in a row.
    PayoutWait waitWhileBusy(int quietPolls);
    // PAYOUT VALUE POLL until a lone ACK; until a value came, quietPolls of them in a row.
    PayoutWait waitForPayoutValue(int quietPolls);
    int dispenseType(int type, int n, bool debit, int& paid);
    int payoutLevel3(int units, int& paid);
    bool readPayoutStatus(std::array<int, 16>& counts, bool& stillPaying);
    int unitsOf(const std::array<int, 16>& counts) const;
    bool timeLeft() const;
    // A payout the last money call gave up waiting for: the polls that follow count the rest.
    void settleOpenPayout(bool busy, bool& creditChanged);
    // MDB_ERR_BUSY while a payout that an earlier call gave up on is still running.
    int payoutStillOpen();
    void paidOut(int units, bool debit);
    int sendDisplayPage(int attributes, int x, int y, std::string_view text, size_t offset);
    std::string coinText(int type) const;

    ChangerSetup m_setup;
    ChangerIdentity m_identity;
    uint32_t m_enabledFeatures = 0;
    int m_displayColumns = 0;
    uint16_t m_enables = 0;
    bool m_opened = false;
    std::string m_detail;

    std::deque<ChangerPollRecord> m_records;
    TCHGPoll m_last{};
    std::string m_lastDetail;
    ChangerConditionHold m_hold;
    std::array<int, 16> m_tubeMoves{}; // coins into (+) and out of (-) each tube, from events
    std::chrono::milliseconds m_payoutPollInterval{25};
    std::chrono::steady_clock::time_point m_moneyDeadline{};

    struct OpenPayout {
        enum class Kind { None, Dispense, Payout } kind = Kind::None;
        int type = 0;       // Dispense: the coin type
        int asked = 0;      // Dispense: coins; Payout: credit units
        int counted = 0;    // already counted (coins or units)
        bool debit = false; // the credit loses what comes out
    };
    OpenPayout m_open;
};

std::unique_ptr<DeviceSession> makeChangerSession(link::MdbLink& link, Ledger& ledger);

} // namespace ravlok::devices
