#pragma once

#include "Ravlok32.h"
#include "devices/BillValidatorPoll.h"
#include "devices/BillValidatorRecords.h"
#include "devices/BillValidatorSetup.h"
#include "devices/DeviceSession.h"
#include "devices/PollRecords.h"

#include <chrono>
#include <memory>

namespace ravlok::devices {

// The master's side of the bill validator at 0x30: initialisation, the window's operations, and
// POLL replies turned into credit, statistics and a queue of events for the window.
//
// Credit: a bill counts once, when it reaches escrow or, without escrow, the stacker. A returned
// escrow bill takes its value off. When the validator restarts (our RESET, or "just reset" on its
// own) a bill it held in escrow counts as returned: a validator gives it back on reset.
class BillValidatorSession : public DeviceSession {
public:
    static constexpr uint8_t kAddress = 0x30;
    static constexpr const char* kName = "bill validator";
    static constexpr const char* kOpenOperation = "OpenBLV";
    // How long ESCROW waits for a validator that is still moving the bill.
    static constexpr auto kMoneyCallLimit = std::chrono::seconds(8);

    BillValidatorSession(link::MdbLink& link, Ledger& ledger);

    std::string manufacturerCode() const override { return m_identity.manufacturer; }

    // The window opens the device before it acts on it (open() and close() of DeviceSession;
    // close disables it and keeps the enables for the next open); reading info and stacker
    // works without.
    int reset();

    int info(TBLVInfo& out);
    int stacker(TBLVStacker& out);
    int setCurrent(const TBLVCurrent& current);
    // ESCROW: stack (true) or return (false) the bill held in escrow.
    int escrow(bool stack);

    // One event per call: the next queued one, else the next from a fresh POLL. Returns 1 when the
    // credit, the statistics or the stacker may have changed, else 0.
    int32_t poll();
    const TBLVPoll& lastPoll() const { return m_records.last(); }
    // The detail text of the last record's ErrorCode.
    const std::string& lastPollDetail() const { return m_records.lastDetail(); }

    const BillSetup& setup() const { return m_setup; }
    size_t queuedEvents() const { return m_records.size(); }

protected:
    int initialise() override;
    int opened() override;
    int closed() override;
    void forgetRecords() override { m_records.clear(); }
    void onPollReply(std::span<const uint8_t> reply) override;
    void onRecovered() override;
    void onPollFailure(const PollFailure& failure) override;
    bool moneyUnsettled() const override { return m_escrowOpen; }

private:
    int readSetupAndIdentity();
    int readStacker(BillStacker& out);
    int sendEnables(uint16_t enable, uint16_t escrow);
    void apply(const BillEvent& e);
    // The bill counted at escrow is gone with the validator's reset.
    void dropEscrow();

    BillSetup m_setup;
    BillIdentity m_identity;
    uint16_t m_enable = 0;
    uint16_t m_escrow = 0;
    bool m_ledgerChanged = false;
    // What the POLL replies said while an ESCROW outcome is being watched: the escrow bill left
    // the escrow position; the validator is busy.
    bool m_escrowSettled = false;
    bool m_validatorBusy = false;
    // An ESCROW the call gave up watching: the bill is on its way, and a RESET would stop it.
    bool m_escrowOpen = false;

    // Result 1: a bill event or a reject, so credit, statistics or stacker changed.
    PollRecords<TBLVPoll> m_records;
};

std::unique_ptr<DeviceSession> makeBillValidatorSession(link::MdbLink& link, Ledger& ledger);

} // namespace ravlok::devices
