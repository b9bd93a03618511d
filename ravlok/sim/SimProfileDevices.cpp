/*
 * Simulates a coin changer, a bill validator and a cashless reader from the bytes of a device
 * profile plus a little live state. dataLength says how many data bytes belong to a command, and
 * handle then indexes them without checking, so the two must agree on the sizes. Replies that are
 * not direct answers wait in a queue per device, which POLL empties from the front. Constructor
 * and reset seed that queue with one reply, so the first POLL after either returns it. Reset drops
 * queued replies and session state, but coins in the tubes and the totals of paid, stacked and
 * sold survive.
 */
#include "sim/SimProfileDevices.h"

#include <algorithm>

namespace ravlok::sim {
namespace {

constexpr uint8_t kReset = 0;
constexpr uint8_t kSetup = 1;
constexpr uint8_t kExpansion = 7;
// Limits what the reader joins into one POLL reply. A single queued message must fit too, or it
// would stay at the front and block those behind it.
constexpr size_t kMaxReply = 35;

// SETUP of a coin changer: level, country (2), scale, decimals, routing (2), credits from byte 7.
constexpr size_t kRoutingAt = 5;
constexpr size_t kCreditsAt = 7;
constexpr uint8_t kToken = 0xFF;

// Reads past the end as 0, so a short SETUP means no credit and no tube for the types it leaves
// out.
uint8_t byteAt(const std::vector<uint8_t>& v, size_t i) {
    return i < v.size() ? v[i] : 0;
}

} // namespace

// ---- changer

ProfileChanger::ProfileChanger(const DeviceProfile& profile)
    : SimPeripheral(profile.address, profile.name), m_profile(profile) {
    const auto& ts = m_profile.tubeStatus;
    // The first two bytes are the full flags, so a 5-byte status gives three types; 16 is the size
    // of m_tubes. Types beyond the reported ones keep a count of 0 and never pay out, even if the
    // routing gives them a tube.
    m_reportedTypes = ts.size() > 2 ? std::min<size_t>(ts.size() - 2, 16) : 0;
    for (size_t t = 0; t < m_reportedTypes; ++t)
        m_tubes[t] = ts[t + 2];
    m_events = {{0x0B}};
}

void ProfileChanger::reset() {
    m_events = {{0x0B}};
    m_busyPolls = 0;
    m_payoutSeen = false;
}

// Type 6 of a changer reads SETUP byte 13. A token counts as 0, which makes PAYOUT skip it and
// adds nothing to the total paid.
int ProfileChanger::credit(int type) const {
    const uint8_t c = byteAt(m_profile.setup, kCreditsAt + static_cast<size_t>(type));
    return c == kToken ? 0 : c;
}

// The routing word has its high byte first and one bit per type: 005C has bits 2, 3, 4 and 6 set.
// The range check comes before the shift.
bool ProfileChanger::hasTube(int type) const {
    const unsigned routing =
        byteAt(m_profile.setup, kRoutingAt) << 8 | byteAt(m_profile.setup, kRoutingAt + 1);
    return type >= 0 && type < 16 && ((routing >> type) & 1);
}

// Pays what the tube holds if that is less than n, and returns the number of coins paid, so
// callers must use the result and not their request. The type is not checked here: it must be 0 to
// 15.
int ProfileChanger::pay(int type, int n) {
    const auto t = static_cast<size_t>(type);
    const int paid = std::min(n, m_tubes[t]);
    m_tubes[t] -= paid;
    m_unitsPaid += paid * credit(type);
    return paid;
}

int ProfileChanger::dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const {
    switch (command) {
    case kReset:
    case kSetup:
    case 2: // TUBE STATUS
    case 3: // POLL
        return 0;
    case 4: // COIN TYPE
        return 4;
    case 5: // DISPENSE
        return 1;
    case kExpansion:
        if (dataSoFar.empty())
            return kNeedMore;
        // These lengths include the sub-command byte itself: PAYOUT is 02 and a value, which
        // expansion reads as data[1].
        return dataSoFar[0] == 0x01 ? 5 : dataSoFar[0] == 0x02 ? 2 : 1;
    default:
        return kUnknown;
    }
}

Reply ProfileChanger::handle(uint8_t command, std::span<const uint8_t> data) {
    switch (command) {
    case kReset:
        reset();
        return Reply::ack();
    case kSetup:
        return Reply::bytes(m_profile.setup);
    case 2: {
        // The flags go out as the profile has them, while the counts follow the payouts. The
        // profile must supply at least these two bytes.
        std::vector<uint8_t> r(m_profile.tubeStatus.begin(), m_profile.tubeStatus.begin() + 2);
        for (size_t t = 0; t < m_reportedTypes; ++t)
            r.push_back(static_cast<uint8_t>(std::min(m_tubes[t], 255)));
        return Reply::bytes(std::move(r));
    }
    case 3:
        // Queued events go first, one per POLL, and a busy reply is not used up while any wait.
        if (!m_events.empty()) {
            std::vector<uint8_t> r = std::move(m_events.front());
            m_events.pop_front();
            return Reply::bytes(std::move(r));
        }
        if (m_busyPolls > 0) {
            --m_busyPolls;
            return Reply::bytes({0x02}); // payout busy
        }
        return Reply::ack();
    case 4:
        return Reply::ack();
    case 5:
        // The low four bits are the type, the high four the count: 0x32 asks for three coins of
        // type 2. If the tube is empty, nothing is paid and no busy POLL follows.
        if (pay(data[0] & 0x0F, data[0] >> 4) > 0)
            m_busyPolls = 1;
        return Reply::ack();
    case kExpansion:
        return expansion(data);
    default:
        return Reply::silent();
    }
}

Reply ProfileChanger::expansion(std::span<const uint8_t> data) {
    switch (data[0]) {
    case 0x00:
        return m_profile.identity.empty() ? Reply::silent() : Reply::bytes(m_profile.identity);
    case 0x02: { // PAYOUT: the largest coins first, from the tubes
        int left = data[1];
        m_lastPayout.fill(0);
        m_payoutSeen = true;
        // Goes by type number, so largest first relies on credits that rise with the type. With
        // credits 1, 2, 5 and 10 on types 2, 3, 4 and 6 and type 6 empty, 18 units become three
        // 5s, one 2 and one 1. What the tubes can't cover stays unpaid and is not counted in
        // m_unreported.
        for (int t = 15; t >= 0; --t) {
            const int c = credit(t);
            if (c == 0 || !hasTube(t))
                continue;
            const int n = pay(t, left / c);
            m_lastPayout[static_cast<size_t>(t)] = static_cast<uint8_t>(n);
            left -= n * c;
            m_unreported += n * c;
        }
        return Reply::ack();
    }
    case 0x03: { // PAYOUT STATUS: the coins of the last PAYOUT, as many types as it has
        // A changer that reports no counts still answers with one byte, which is 0.
        const size_t types = std::max<size_t>(m_reportedTypes, 1);
        return Reply::bytes({m_lastPayout.begin(), m_lastPayout.begin() + types});
    }
    case 0x04: // PAYOUT VALUE POLL
        if (m_profile.payoutValueForEver && m_payoutSeen)
            return Reply::bytes({0x02});
        if (m_unreported > 0) {
            // One byte carries at most 255, so two payouts of 150 not yet polled come out as 255,
            // then 45, then ACK.
            const int v = std::min(m_unreported, 255);
            m_unreported -= v;
            return Reply::bytes({static_cast<uint8_t>(v)});
        }
        return Reply::ack();
    default: // FEATURE ENABLE and the rest
        return Reply::ack();
    }
}

// ---- bill validator

ProfileBillValidator::ProfileBillValidator(const DeviceProfile& profile)
    : SimPeripheral(profile.address, profile.name), m_profile(profile) {
    m_polls = {{0x06}};
}

void ProfileBillValidator::reset() {
    m_polls = {{0x06}};
    m_escrow = false;
}

// Escrow holds from this call on, not from the POLL that shows it. An ESCROW sent early is
// therefore obeyed, and its replies queue behind those of the bill.
void ProfileBillValidator::insertBill() {
    m_polls.insert(m_polls.end(), m_profile.billIn.begin(), m_profile.billIn.end());
    m_escrow = true;
}

int ProfileBillValidator::dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const {
    switch (command) {
    case 2: // SECURITY
        return 2;
    case 4: // BILL TYPE
        return 4;
    case 5: // ESCROW
        return 1;
    case kExpansion:
        if (dataSoFar.empty())
            return kNeedMore;
        return dataSoFar[0] == 0x01 ? 5 : 1;
    default:
        return command < 8 ? 0 : kUnknown;
    }
}

Reply ProfileBillValidator::handle(uint8_t command, std::span<const uint8_t> data) {
    switch (command) {
    case kReset:
        reset();
        return Reply::ack();
    case kSetup:
        return Reply::bytes(m_profile.setup);
    case 3: // POLL
        if (m_polls.empty())
            return Reply::ack();
        {
            std::vector<uint8_t> r = std::move(m_polls.front());
            m_polls.pop_front();
            // An empty entry still uses up a POLL, so two of them before the stacked reply mean
            // two ACKs first.
            return r.empty() ? Reply::ack() : Reply::bytes(std::move(r));
        }
    case 5: // ESCROW
        if (m_escrow) {
            // Cleared before the decision, so a repeated ESCROW is acknowledged but can't stack or
            // return the same bill twice.
            m_escrow = false;
            if (data[0] == 1) {
                m_polls.insert(m_polls.end(), m_profile.billStacked.begin(),
                               m_profile.billStacked.end());
                // Counts at the ESCROW command, before the POLLs that report the stacking.
                ++m_stacked;
            } else {
                m_polls.push_back({0xA2}); // back to the customer
            }
        }
        return Reply::ack();
    case 6: // STACKER
        return Reply::bytes({0x00, static_cast<uint8_t>(m_stacked)});
    case kExpansion:
        if (data[0] == 0x00 && !m_profile.identity.empty())
            return Reply::bytes(m_profile.identity);
        return data[0] == 0x01 ? Reply::ack() : Reply::silent(); // a level 1 device: no more
    default:
        return Reply::ack();
    }
}

// ---- cashless reader

ProfileReader::ProfileReader(const DeviceProfile& profile)
    : SimPeripheral(profile.address, profile.name, 2), m_profile(profile) {
    m_messages = {{0x00}};
}

void ProfileReader::reset() {
    m_state = State::Inactive;
    m_messages = {{0x00}};
}

bool ProfileReader::presentCard() {
    if (m_state != State::Enabled)
        return false;
    m_state = State::Session;
    m_messages.push_back(m_profile.beginSession);
    return true;
}

// Either the message is the direct reply, or the command gets an ACK and the message joins the end
// of the queue, keeping its order with earlier ones.
Reply ProfileReader::answer(std::vector<uint8_t> message, bool later) {
    if (!later)
        return Reply::bytes(std::move(message));
    m_messages.push_back(std::move(message));
    return Reply::ack();
}

int ProfileReader::dataLength(uint8_t command, std::span<const uint8_t> d) const {
    switch (command) {
    case 0:
    case 2:
        return 0;
    case 1:
        return d.empty() ? kNeedMore : 5;
    case 3:
        if (d.empty())
            return kNeedMore;
        // VEND REQUEST needs its full 5 bytes, as handle copies the price from d[1] and d[2].
        return d[0] == 0x00 || d[0] == 0x05 ? 5 : d[0] == 0x02 ? 3 : 1;
    case 4:
        return 1;
    case 5:
        return d.empty() ? kNeedMore : d[0] == 0x00 ? 3 : 1;
    case kExpansion:
        if (d.empty())
            return kNeedMore;
        return d[0] == 0x00 ? 30 : d[0] == 0x03 ? 11 : d[0] == 0x04 ? 5 : 1;
    default:
        return kUnknown;
    }
}

Reply ProfileReader::handle(uint8_t command, std::span<const uint8_t> d) {
    switch (command) {
    case 0:
        reset();
        return Reply::ack();
    case 1:
        if (d[0] == 0x00) {
            // Moves on from Inactive alone, so a repeated SETUP leaves an enabled reader or an
            // open session as it is.
            if (m_state == State::Inactive)
                m_state = State::Disabled;
            return answer(m_profile.setup, m_profile.answersOnPoll);
        }
        return Reply::ack(); // max/min prices
    case 2: {                // POLL: as many waiting messages as fit
        std::vector<uint8_t> r;
        // Messages are never split. After a reset, with an 8-byte config and a 30-byte identity
        // waiting, the first POLL sends 1 + 8 = 9 bytes, as 39 would pass the limit, and the
        // second sends the identity.
        while (!m_messages.empty() && r.size() + m_messages.front().size() <= kMaxReply) {
            r.insert(r.end(), m_messages.front().begin(), m_messages.front().end());
            m_messages.pop_front();
        }
        return r.empty() ? Reply::ack() : Reply::bytes(std::move(r));
    }
    case 3:
        switch (d[0]) {
        case 0x00: // VEND REQUEST: approved for its price
            // Without an open session the request gets its ACK but no approval. Approval repeats
            // the two price bytes of the request.
            if (m_state == State::Session) {
                m_state = State::Vend;
                m_messages.push_back({0x05, d[1], d[2]});
            }
            return Reply::ack();
        case 0x01: // VEND CANCEL
            m_state = State::Session;
            return answer({0x06}, true);
        case 0x02: // VEND SUCCESS
            // Counts a sale when a vend was approved; the change to Session below keeps a second
            // VEND SUCCESS from counting again.
            if (m_state == State::Vend)
                ++m_sold;
            m_state = State::Session;
            return Reply::ack();
        case 0x03: // VEND FAILURE
            m_state = State::Session;
            return Reply::ack();
        case 0x04: // SESSION COMPLETE
            // Back to Enabled, so presentCard accepts the next card.
            m_state = State::Enabled;
            return answer({0x07}, !m_profile.endsDirectly);
        default:
            return Reply::ack();
        }
    case 4:
        // Enabling needs a SETUP first, and disabling does nothing during a session or vend,
        // though both still get an ACK. The 02 request queues its answer in any state and changes
        // none.
        if (d[0] == 0x01 && m_state == State::Disabled)
            m_state = State::Enabled;
        else if (d[0] == 0x00 && m_state == State::Enabled)
            m_state = State::Disabled;
        else if (d[0] == 0x02)
            m_messages.push_back({0x08});
        return Reply::ack();
    case kExpansion:
        if (d[0] == 0x00)
            return answer(m_profile.identity, m_profile.answersOnPoll);
        return Reply::ack();
    default:
        return Reply::ack();
    }
}

} // namespace ravlok::sim
