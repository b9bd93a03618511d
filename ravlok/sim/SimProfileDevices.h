#pragma once

#include "sim/SimPeripheral.h"
#include "sim/SimProfiles.h"

#include <array>
#include <deque>
#include <vector>

namespace ravlok::sim {

// The three kinds of device a profile describes, each answering with the profile's bytes and
// doing only what a payout, a bill or a vend needs: enough to set the device up and to use it.

// Pays from the tubes TUBE STATUS reports, by DISPENSE (busy for one POLL) or PAYOUT (largest
// coins first, all at once; PAYOUT VALUE POLL says what came out, then ACK).
class ProfileChanger : public SimPeripheral {
public:
    explicit ProfileChanger(const DeviceProfile& profile);
    int tubeCount(int type) const { return m_tubes[static_cast<size_t>(type)]; }
    // Value paid out since power-up, in credit units of its SETUP.
    int unitsPaid() const { return m_unitsPaid; }

protected:
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    Reply handle(uint8_t command, std::span<const uint8_t> data) override;
    void reset() override;

private:
    Reply expansion(std::span<const uint8_t> data);
    int credit(int type) const;
    bool hasTube(int type) const;
    int pay(int type, int n);

    DeviceProfile m_profile;
    std::array<int, 16> m_tubes{};
    size_t m_reportedTypes = 0; // counts in its TUBE STATUS
    std::deque<std::vector<uint8_t>> m_events;
    int m_busyPolls = 0;
    std::array<uint8_t, 16> m_lastPayout{};
    int m_unreported = 0; // units paid that PAYOUT VALUE POLL has not said yet
    bool m_payoutSeen = false;
    int m_unitsPaid = 0;
};

// Takes a bill (insertBill) into escrow with the profile's POLL replies, stacks it on ESCROW 01
// with the replies after it, gives it back on ESCROW 00.
class ProfileBillValidator : public SimPeripheral {
public:
    explicit ProfileBillValidator(const DeviceProfile& profile);
    void insertBill();
    int stacked() const { return m_stacked; }

protected:
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    Reply handle(uint8_t command, std::span<const uint8_t> data) override;
    void reset() override;

private:
    DeviceProfile m_profile;
    std::deque<std::vector<uint8_t>> m_polls; // an empty one is a POLL answered with ACK
    bool m_escrow = false;
    int m_stacked = 0;
};

// Inactive, disabled, enabled, session and vend; a card (presentCard) opens a session with the
// profile's BEGIN SESSION; a vend is approved for its price on the next POLL.
class ProfileReader : public SimPeripheral {
public:
    explicit ProfileReader(const DeviceProfile& profile);
    // False unless enabled and idle.
    bool presentCard();
    int sold() const { return m_sold; }
    bool enabled() const { return m_state == State::Enabled; }

protected:
    int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const override;
    Reply handle(uint8_t command, std::span<const uint8_t> data) override;
    void reset() override;

private:
    enum class State { Inactive, Disabled, Enabled, Session, Vend };
    Reply answer(std::vector<uint8_t> message, bool later);

    DeviceProfile m_profile;
    State m_state = State::Inactive;
    std::deque<std::vector<uint8_t>> m_messages;
    int m_sold = 0;
};

} // namespace ravlok::sim
