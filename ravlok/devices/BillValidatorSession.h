#pragma once

#include "Ravlok32.h"
#include "devices/BillValidatorPoll.h"
#include "devices/BillValidatorSetup.h"
#include "devices/DeviceSession.h"

#include <chrono>
#include <deque>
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
    // How long ESCROW waits for a validator that is still moving the bill.
    static constexpr auto kMoneyCallLimit = std::chrono::seconds(8);

    BillValidatorSession(link::MdbLink& link, Ledger& ledger);

    std::string manufacturerCode() const override { return m_identity.manufacturer; }

    // The window opens the device before it acts on it; reading info and stacker works without.
    int open();
    int close(); // disables the validator; the enables are kept for the next open
    bool isOpen() const { return m_open; }
    int reset();

    int info(TBLVInfo& out);
    int stacker(TBLVStacker& out);
    int setCurrent(const TBLVCurrent& current);
    // ESCROW: stack (true) or return (false) the bill held in escrow.
    int escrow(bool stack);

    // One event per call: the next queued one, else the next from a fresh POLL. Returns 1 when the
    // credit, the statistics or the stacker may have changed, else 0.
    int32_t poll();
    const TBLVPoll& lastPoll() const { return m_last; }
    // The detail text of the last record's ErrorCode.
    const std::string& lastPollDetail() const { return m_lastDetail; }

    const BillSetup& setup() const { return m_setup; }
    size_t queuedEvents() const { return m_queue.size(); }

protected:
    int initialise() override;

private:
    int readSetupAndIdentity();
    int readStacker(BillStacker& out);
    int sendEnables(uint16_t enable, uint16_t escrow);
    // POLL once; every event goes to the ledger and the queue. An MDB_* code. settled (when
    // given) is set when an event shows that the escrow bill left the escrow position.
    // busy (when given) is set when the validator says it is busy.
    int fetch(bool* settled = nullptr, bool* busy = nullptr);
    void apply(const BillEvent& e);
    void queueError(int code);
    // The bill counted at escrow is gone with the validator's reset.
    void dropEscrow();

    BillSetup m_setup;
    BillIdentity m_identity;
    uint16_t m_enable = 0;
    uint16_t m_escrow = 0;
    bool m_open = false;
    bool m_ledgerChanged = false;

    struct Queued {
        TBLVPoll record;
        bool counts; // a bill event or a reject: credit, statistics or stacker changed
        std::string detail = {};
    };
    std::deque<Queued> m_queue;
    TBLVPoll m_last{};
    std::string m_lastDetail;
};

std::unique_ptr<DeviceSession> makeBillValidatorSession(link::MdbLink& link, Ledger& ledger);

} // namespace ravlok::devices
