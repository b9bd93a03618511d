#pragma once

#include "Ravlok32.h"
#include "devices/CoinValidatorPoll.h"
#include "devices/CoinValidatorRecords.h"
#include "devices/CoinValidatorSetup.h"
#include "devices/DeviceSession.h"
#include "devices/PollRecords.h"

#include <memory>
#include <string>

namespace ravlok::devices {

// The master's side of the coin validator at 0x78, over our own command set (ravlok/README.md):
// initialisation, the window's operations, and POLL replies turned into credit, statistics and a
// queue of poll records, one event each.
//
// The validator keeps its settings (enables, cash box routing, slots) itself; COIN TYPE only
// switches acceptance on while the window has the device open, and off when it closes.
class CoinValidatorSession : public DeviceSession {
public:
    static constexpr uint8_t kAddress = 0x78;
    static constexpr const char* kName = "coin validator";
    static constexpr const char* kOpenOperation = "OpenTevo";

    // Command offsets from 0x78 and our EXPANSION sub-commands.
    static constexpr uint8_t kReset = 0;
    static constexpr uint8_t kSetup = 1;
    static constexpr uint8_t kPoll = 3;
    static constexpr uint8_t kCoinType = 4;
    static constexpr uint8_t kExpansion = 7;
    static constexpr uint8_t kIdentification = 0x10;
    static constexpr uint8_t kCustomerCode = 0x11;
    static constexpr uint8_t kReadSettings = 0x12;
    static constexpr uint8_t kWriteSettings = 0x13;
    static constexpr uint8_t kCommitSettings = 0x14;
    // Why COMMIT SETTINGS refused, in the first byte of its reply.
    static constexpr uint8_t kSlotOutOfRange = 0x01; // the second byte names the coin type
    static constexpr uint8_t kCashBoxOutOfRange = 0x02;

    // PollTevo's results besides 0 (nothing to report).
    static constexpr int32_t kCreditChanged = TEVO_POLL_CREDIT;
    static constexpr int32_t kOtherEvent = TEVO_POLL_EVENT;

    CoinValidatorSession(link::MdbLink& link, Ledger& ledger);

    std::string manufacturerCode() const override { return m_identity.manufacturer; }
    const TevoSetup& setup() const { return m_setup; }

    // The window opens the device before it acts on it: acceptance is on only while open.
    int reset();

    int info(TTevoInfo& out);
    int customer(int32_t& out);
    int readSettings(TTevoCurrent& out);
    // Writes every page, then commits; the validator checks the record as a whole.
    int writeSettings(const TTevoCurrent& current);

    // One event per call: the next queued one, else the events of a fresh POLL. 0 = nothing to
    // report, kCreditChanged, or kOtherEvent.
    int32_t poll();
    const TTevoPoll& lastPoll() const { return m_records.last(); }
    // The detail text of the last record's ErrorCode.
    const std::string& lastPollDetail() const { return m_records.lastDetail(); }

protected:
    int initialise() override;
    int opened() override;
    int closed() override;
    void forgetRecords() override { m_records.clear(); }
    bool isJustReset(std::span<const uint8_t> reply) const override;
    void onPollReply(std::span<const uint8_t> reply) override;
    void onRecovered() override;
    void onPollFailure(const PollFailure& failure) override;

private:
    using Record = PollRecords<TTevoPoll>::Entry;

    // start(), with what as the reason when it fails before the set-up says why.
    int startAgain(const char* what);
    int readSetupAndIdentity();
    int sendEnables(uint16_t types);
    int expansionAck(std::span<const uint8_t> data, const char* what);
    int commitRefused(std::span<const uint8_t> reply, const TTevoCurrent& sent);
    Record recordFor(const TevoEvent& e);

    TevoSetup m_setup;
    TevoIdentity m_identity;
    PollRecords<TTevoPoll> m_records;
};

std::unique_ptr<DeviceSession> makeCoinValidatorSession(link::MdbLink& link, Ledger& ledger);

} // namespace ravlok::devices
