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
    void setLastPoll(const TCHGPoll& p) { m_last = p; }

    // Pays out number[t] coins of each type. Checks every tube before paying anything.
    int dispenseCoins(const std::array<int, 16>& number);
    // Pays out an amount (currency units); amount comes back as what was paid.
    int dispenseValue(double& amount, bool force);
    int writeDisplay(int attributes, int x, int y, std::string_view text);

    // Pauses between POLLs while a payout runs, and between RESETs of a changer that has gone
    // silent. Tests set them to 0.
    void setPayoutPollInterval(std::chrono::milliseconds t) { m_payoutPollInterval = t; }
    void setRecoveryInterval(std::chrono::milliseconds t) { m_recoveryInterval = t; }

protected:
    int initialise() override;

private:
    int fail(int code, std::string detail);
    int readIdentity();
    void handleReply(std::span<const uint8_t> reply, bool& creditChanged, bool duringPayout);
    void queue(std::vector<ChangerPollRecord> records);
    // POLLs until the changer no longer reports busy; events go to the queue as usual. Until it
    // has reported busy once, it takes quietPolls answers without busy in a row.
    int waitWhileBusy(int quietPolls = 1);
    int dispenseType(int type, int n, int& paid);
    int payoutLevel3(int units, int& paid);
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
    std::array<int, 16> m_tubeMoves{}; // coins into (+) and out of (-) each tube, from events
    uint64_t m_nextRecoveryUs = 0;
    std::chrono::milliseconds m_payoutPollInterval{25};
    std::chrono::milliseconds m_recoveryInterval{2000};
};

std::unique_ptr<DeviceSession> makeChangerSession(link::MdbLink& link, Ledger& ledger);

} // namespace ravlok::devices
