#pragma once

#include "devices/ChangerPoll.h"
#include "devices/ChangerRecords.h"
#include "devices/ChangerSetup.h"
#include "devices/DeviceSession.h"

#include "devices/PollRecords.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ravlok::devices {

// The master's side of the change giver at 0x08.
class ChangerSession : public DeviceSession {
public:
    static constexpr uint8_t kAddress = 0x08;
    static constexpr const char* kName = "change giver";
    static constexpr const char* kOpenOperation = "OpenCHG";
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

    // The window's open and close (DeviceSession): close disables acceptance, open sends the
    // enables again.

    int readSetup();
    int readTubes(ChangerTubes& out);
    // Coin acceptance and manual dispense, both for the same types (bit n = type n).
    int setEnables(uint16_t types);

    // The window's records. info() sends SETUP again: the answer shows the changer is still
    // there, and its values are current. A failed read leaves the record as it was.
    int info(TCHGInfo& out);
    int tubes(TCHGTubeStat& out);
    int setCurrent(const TCHGCurrent& current);
    int dispenseCoins(const TCHGDispense& dispense);

    // One record per call: the next queued one, else the events of a fresh POLL, which go to
    // the Ledger and the queue. The record's status bits, with CHG_STATUS_COIN_ACCEPTED when the
    // credit and the coin statistics changed in this call.
    int32_t poll();
    const TCHGPoll& lastPoll() const { return m_records.last(); }
    // The detail text of the last record's ErrorCode: this changer's own, whatever another
    // device reported with the same code since.
    const std::string& lastPollDetail() const { return m_records.lastDetail(); }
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
    int opened() override { return setEnables(m_enables); }
    int closed() override;
    void forgetRecords() override { m_records.clear(); }
    void onPollReply(std::span<const uint8_t> reply) override;
    void onPollAck() override { settleOpenPayout(false); }
    void onRecovered() override {}
    void onPollFailure(const PollFailure& failure) override;
    // A payout the last money call left running: a RESET would stop it halfway.
    bool moneyUnsettled() const override { return m_openPayout.kind != OpenPayout::Kind::None; }

private:
    int readIdentity();
    bool isJustReset(std::span<const uint8_t> reply) const override;
    void eventsBeforeJustReset(std::span<const uint8_t> reply) override;
    // Events to the Ledger and the queue. During a payout its own "payout busy" is no news.
    void handleReply(std::span<const uint8_t> reply, bool duringPayout);
    void queue(std::vector<ChangerPollRecord> records);

    // How a wait for the end of a payout ended.
    struct PayoutWait {
        int result = MDB_OK;   // MDB_ERR_BUSY: still paying when the call's time ran out
        bool busySeen = false; // the changer said it was paying: it took the command
        bool valueSeen = false;
        bool fault = false;        // a tube jam or tube sensor fault during the payout
        int units = 0;             // PAYOUT VALUE POLL: credit units reported paid
        bool overReported = false; // the values added up to more than the PAYOUT asked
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
    bool timeLeft(); // on the link's clock
    // A payout the last money call gave up waiting for: the polls that follow count the rest.
    void settleOpenPayout(bool busy);
    // MDB_ERR_BUSY while a payout that an earlier call gave up on is still running.
    int payoutStillOpen();
    void paidOut(int units, bool debit);
    // Units counted for the open payout that its PAYOUT STATUS says did not come out.
    void paidBack(int units);
    // A PAYOUT VALUE POLL report of `value` units for the open PAYOUT: the part that still fits
    // in what it asked. A report past that is the changer's fault, said in the trace and the
    // poll records.
    int valueWithinPayout(int value, int countedSoFar);
    int sendDisplayPage(int attributes, int x, int y, std::string_view text, size_t offset);
    std::string coinText(int type) const;

    ChangerSetup m_setup;
    ChangerIdentity m_identity;
    uint32_t m_enabledFeatures = 0;
    int m_displayColumns = 0;
    uint16_t m_enables = 0;

    PollRecords<TCHGPoll> m_records;
    bool m_creditChanged = false; // in this poll call
    ChangerConditionHold m_hold;
    std::array<int, 16> m_tubeMoves{}; // coins into (+) and out of (-) each tube, from events
    std::chrono::milliseconds m_payoutPollInterval{25};
    uint64_t m_moneyDeadlineUs = 0;

    struct OpenPayout {
        enum class Kind { None, Dispense, Payout } kind = Kind::None;
        int type = 0;    // Dispense: the coin type
        int asked = 0;   // Dispense: coins; Payout: credit units
        int counted = 0; // already counted (coins or units)
        static constexpr int kNoCount = 255;
        bool debit = false;        // the credit loses what comes out
        int tubeBefore = kNoCount; // Dispense: the tube's count before it
        Money debited;             // what its counting took off the credit so far
    };
    OpenPayout m_openPayout;
};

std::unique_ptr<DeviceSession> makeChangerSession(link::MdbLink& link, Ledger& ledger);

} // namespace ravlok::devices
