#pragma once

#include "sim/SimPeripheral.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace ravlok::sim {

// A cashless reader at 0x10 or 0x60 that answers as a real one does: the states Inactive,
// Disabled, Enabled, Session Idle and Vend, every command checked against them (a command in
// the wrong state is acknowledged and reported as COMMAND OUT OF SEQUENCE), the answers to
// VEND REQUEST, SESSION COMPLETE, READER CANCEL and REVALUE on a later POLL, and a card with a
// balance that the vends are charged to. Amounts are in cents; the reader's scale is 5 with 2
// decimals, so an amount on the bus is cents / 5.
class SimCashlessReader : public SimPeripheral {
public:
    static constexpr int kScale = 5;
    static constexpr int kDecimals = 2;
    static constexpr uint16_t kCountry = 0x1978; // EUR, BCD
    static constexpr int kMaxResponseSeconds = 5;
    static constexpr const char* kManufacturer = "ZCR";
    static constexpr const char* kSerial = "000012345678";
    static constexpr const char* kModel = "CARDREADER 3";
    static constexpr int kMaxBalance = 5000; // what a card can hold, for revalue: 50.00
    // Config options: refunds, cash sale (no multivend: one vend per session).
    static constexpr uint8_t kOptions = 0x01 | 0x08;

    enum class State { Inactive, Disabled, Enabled, SessionIdle, Vend, Revalue };

    explicit SimCashlessReader(uint8_t address = 0x10);
    // The state in words, for the panels: "enabled, waiting for a card".
    static const char* stateName(State s);

    // A customer presents a card with a balance (cents). Read only while enabled; false if not.
    bool presentCard(int balanceCents);
    // The customer takes the card away or presses the reader's cancel button.
    void removeCard();
    // The next VEND REQUEST is denied whatever the balance.
    void denyNextVend() { m_denyNext = true; }
    // The next VEND REQUEST gets no answer at all (the reader waits on its host).
    void holdNextVend() { m_holdNext = true; }
    // A refund after VEND FAILURE fails (MALFUNCTION C-).
    void failRefunds(bool on) { m_failRefunds = on; }
    // A MALFUNCTION/ERROR code, reported once.
    void reportError(uint8_t code);
    // An idle session is ended by the reader (SESSION CANCEL REQUEST) after this long; 0 never.
    void setSessionTimeout(std::chrono::milliseconds t) { m_sessionTimeout = t; }
    // Level 1 (no revalue, short BEGIN SESSION), 2 or 3.
    void setLevel(int level) { m_level = level; }
    // The reader restarts on its own (a power dip): what a RESET does, and JUST RESET on POLL.
    void restart();

    State state() const { return m_state; }
    int balance() const { return m_balance; }
    bool cardPresent() const { return m_cardIn; }
    // What moved, for tests: vends charged and never refunded, refunds, cash sales.
    int vendsSold() const { return m_sold; }
    int soldCents() const { return m_soldCents; }
    int vendsDenied() const { return m_denied; }
    int refunds() const { return m_refunds; }
    int cashSales() const { return m_cashSales; }
    int cashCents() const { return m_cashCents; }
    int revalues() const { return m_revalues; }
    int vendRequests() const { return m_vendRequests; }
    int outOfSequence() const { return m_outOfSequence; }
    int resets() const { return m_resets; }
    std::optional<uint16_t> maxPrice() const { return m_maxPrice; }
    std::optional<uint16_t> minPrice() const { return m_minPrice; }

protected:
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    Reply handle(uint8_t command, std::span<const uint8_t> data) override;
    void reset() override;

private:
    void powerUp();
    Reply pollReply();
    Reply setup(std::span<const uint8_t> data);
    Reply vend(std::span<const uint8_t> data);
    Reply reader(std::span<const uint8_t> data);
    Reply revalue(std::span<const uint8_t> data);
    Reply expansion(std::span<const uint8_t> data);
    Reply outOfSequenceReply(MasterRule rule = MasterRule::CommandState);
    void push(std::vector<uint8_t> message);
    void endSession();
    int workingLevel() const;
    std::vector<uint8_t> configMessage() const;
    std::vector<uint8_t> identityMessage() const;

    int m_level = 2;
    int m_vmcLevel = 1;
    State m_state = State::Inactive;
    bool m_disablePending = false;
    bool m_cardIn = false;
    int m_balance = 0;
    int m_approvedCents = -1; // the vend approved and charged, until SUCCESS or FAILURE
    bool m_vendAnswered = false;
    // The block before was this VEND REQUEST: the same again is its repeat, not a second vend.
    bool m_lastBlockWasRequest = false;
    std::vector<uint8_t> m_lastRequest;
    bool m_denyNext = false;
    bool m_holdNext = false;
    bool m_failRefunds = false;
    std::chrono::milliseconds m_sessionTimeout{0};
    std::chrono::microseconds m_sessionSince{0};
    bool m_timeoutSent = false;
    std::optional<uint16_t> m_maxPrice;
    std::optional<uint16_t> m_minPrice;
    std::deque<std::vector<uint8_t>> m_events;

    int m_sold = 0;
    int m_soldCents = 0;
    int m_denied = 0;
    int m_refunds = 0;
    int m_cashSales = 0;
    int m_cashCents = 0;
    int m_revalues = 0;
    int m_vendRequests = 0;
    int m_outOfSequence = 0;
    int m_resets = 0;
};

} // namespace ravlok::sim
