/*
 * Answers the master's commands as a bill validator and keeps the bills that are fed in. Whatever
 * happens is queued as bytes in m_events, and POLL hands them over from the front. BILL TYPE sets
 * the two masks that insertBill tests; a bill let in is stacked at once or waits in escrow until
 * an ESCROW command sends it on through finishMove. handle reads its data bytes without a length
 * check, so it depends on blocks having the lengths that dataLength gives.
 */
#include "sim/SimBillValidator.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace ravlok::sim {
namespace {

constexpr uint8_t kReset = 0;
constexpr uint8_t kSetup = 1;
constexpr uint8_t kSecurity = 2;
constexpr uint8_t kPoll = 3;
constexpr uint8_t kBillType = 4;
constexpr uint8_t kEscrow = 5;
constexpr uint8_t kStacker = 6;
constexpr uint8_t kExpansion = 7;

constexpr uint8_t kJustReset = 0x06;
// The bill type goes into the low four bits of these codes: type 3 is 0x83 when stacked, 0x93 in
// escrow, 0xA3 when returned and 0xC3 when refused.
constexpr uint8_t kStackedBase = 0x80;
constexpr uint8_t kEscrowBase = 0x90;
constexpr uint8_t kReturnedBase = 0xA0;
constexpr uint8_t kRefusedBase = 0xC0;  // disabled bill rejected
constexpr uint8_t kAttemptsBase = 0x40; // insertions while disabled, count in the low 5 bits
constexpr size_t kMaxPollBytes = 16;

constexpr uint8_t kSoftwareVersion[2] = {0x01, 0x42};

// Writes exactly n bytes, cutting a longer text and padding a shorter one with spaces, so the
// fields after it keep their places.
void appendText(std::vector<uint8_t>& out, const char* text, size_t n) {
    const size_t len = std::strlen(text);
    for (size_t i = 0; i < n; ++i)
        out.push_back(i < len ? static_cast<uint8_t>(text[i]) : ' ');
}

} // namespace

// Goes through powerUp and not reset, so making the device does not count in m_resets.
SimBillValidator::SimBillValidator() : SimPeripheral(kAddress, "bill validator") {
    powerUp();
}

void SimBillValidator::powerUp() {
    // A bill in escrow goes back to the customer, and it accepts nothing until BILL TYPE.
    m_inEscrow.reset();
    // Must be cleared together with m_inEscrow: finishMove reads the type from m_inEscrow whenever
    // a move is under way.
    m_moving.reset();
    m_enable = 0;
    m_escrowEnable = 0;
    // Replaces the queue, so events the master has not fetched yet are lost and "just reset" comes
    // first.
    m_events.assign(1, kJustReset);
}

void SimBillValidator::reset() {
    ++m_resets;
    powerUp();
}

void SimBillValidator::push(uint8_t event) {
    m_events.push_back(event);
}

void SimBillValidator::reportStatus(Status status) {
    push(static_cast<uint8_t>(status));
}

void SimBillValidator::queuePollBytes(std::initializer_list<uint8_t> bytes) {
    m_events.insert(m_events.end(), bytes.begin(), bytes.end());
}

// Bit 15 of the STACKER reply is the full flag, so a count set here stays within the 15 bits below
// it.
void SimBillValidator::setStackerCount(int count) {
    m_stacked = std::clamp(count, 0, 0x7FFF);
}

// A credit of 0 turns the type into a bill insertBill does not know; types outside 0-15 are
// ignored.
void SimBillValidator::setBillCredit(int type, uint8_t credit) {
    if (type >= 0 && type < 16)
        m_credit[static_cast<size_t>(type)] = credit;
}

void SimBillValidator::insertBill(int type) {
    if (type < 0 || type >= 16 || m_credit[static_cast<size_t>(type)] == 0) {
        push(static_cast<uint8_t>(Status::Rejected)); // not a bill it knows
        return;
    }
    const uint8_t t = static_cast<uint8_t>(type);
    // Three bills fed in a row give one event that grows from 0x41 to 0x43. Only the last event in
    // the queue can grow, and at 0x5F (31 attempts) a new one starts, as one more would carry out
    // of the count bits.
    if (m_enable == 0) {
        // Disabled: the bill comes straight back; the attempts are counted in one event.
        if (!m_events.empty() && (m_events.back() & 0xE0) == kAttemptsBase &&
            (m_events.back() & 0x1F) < 0x1F)
            ++m_events.back();
        else
            push(kAttemptsBase | 1);
        return;
    }
    // Bit n stands for type n: with a mask of 0x0005 types 0 and 2 get in, and type 1 is refused
    // with 0xC1.
    const bool enabled = (m_enable >> type) & 1;
    if (!enabled || m_jammed || m_cashBoxOut || stackerFull() || m_inEscrow) {
        push(kRefusedBase | t);
        return;
    }
    if ((m_escrowEnable >> type) & 1) {
        m_inEscrow = type;
        push(kEscrowBase | t);
        return;
    }
    stack(type);
}

void SimBillValidator::stack(int type) {
    ++m_stacked;
    push(static_cast<uint8_t>(kStackedBase | type));
}

// The lengths include the sub-command byte. EXPANSION has to ask for that byte first, because the
// rest of the block depends on it.
int SimBillValidator::dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const {
    switch (command) {
    case kReset:
    case kSetup:
    case kPoll:
    case kStacker:
        return 0;
    case kSecurity:
        return 2;
    case kBillType:
        return 4;
    case kEscrow:
        return 1;
    case kExpansion:
        if (dataSoFar.empty())
            return kNeedMore;
        switch (dataSoFar[0]) {
        case 0x00:
            return 1;
        case 0x01:
            return m_level >= 2 ? 5 : kUnknown;
        case 0x02:
            return m_level >= 2 ? 1 : kUnknown;
        default:
            return kUnknown;
        }
    default:
        return kUnknown;
    }
}

Reply SimBillValidator::handle(uint8_t command, std::span<const uint8_t> data) {
    switch (command) {
    case kReset:
        reset();
        return Reply::ack();
    case kSetup:
        return Reply::bytes(setupBytes());
    case kSecurity:
        return Reply::ack();
    case kPoll:
        return pollReply();
    case kBillType:
        // High byte first: data 00 7F 00 03 enables types 0-6 and holds types 0 and 1 in escrow.
        m_enable = static_cast<uint16_t>(data[0] << 8 | data[1]);
        m_escrowEnable = static_cast<uint16_t>(data[2] << 8 | data[3]);
        return Reply::ack();
    case kEscrow:
        return escrow(data[0] != 0);
    case kStacker: {
        // With 500 bills the stacker is full and the reply is 81 F4; with 499 it is 01 F3.
        const int word = (stackerFull() ? 0x8000 : 0) | m_stacked;
        return Reply::bytes({static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)});
    }
    case kExpansion:
        if (data[0] == 0x01)
            return Reply::ack(); // feature enable: it offers none, so nothing changes
        return Reply::bytes(identityBytes(data[0] == 0x02));
    default:
        return Reply::silent();
    }
}

Reply SimBillValidator::pollReply() {
    // Comes first, so that a bill whose time is up is reported in this reply and no longer as
    // busy.
    finishMove();
    // Lasting conditions are said on every POLL, after what happened since the last one.
    std::vector<uint8_t> out;
    // Room is kept for the lasting conditions: when jammed and busy, 14 events fit and the others
    // wait for the next POLL.
    const size_t lasting = (m_jammed ? 1 : 0) + (m_cashBoxOut ? 1 : 0) + (m_moving ? 1 : 0);
    while (!m_events.empty() && out.size() + lasting < kMaxPollBytes) {
        out.push_back(m_events.front());
        m_events.pop_front();
    }
    if (m_jammed)
        out.push_back(static_cast<uint8_t>(Status::Jammed));
    if (m_cashBoxOut)
        out.push_back(static_cast<uint8_t>(Status::CashBoxOut));
    if (m_moving)
        out.push_back(static_cast<uint8_t>(Status::Busy));
    if (out.empty())
        return Reply::ack();
    return Reply::bytes(std::move(out));
}

Reply SimBillValidator::escrow(bool stackIt) {
    ++m_escrowCommands;
    if (m_moving) {
        ++m_escrowWhileBusy;
        return Reply::ack(); // busy with the last one
    }
    if (!m_inEscrow) {
        broke(MasterRule::CommandState, "ESCROW with no bill in escrow");
        push(static_cast<uint8_t>(Status::InvalidEscrow));
        return Reply::ack();
    }
    // Having a value means a bill is moving, even when that value is false (back to the customer).
    // Tests of m_moving alone ask for the first, *m_moving for the direction.
    m_moving = stackIt;
    // The hold is used up by this one command; without one the move is due now.
    m_movedAt = now() + std::exchange(m_nextHold, std::chrono::milliseconds(0));
    finishMove(); // at once unless held
    return Reply::ack();
}

// No timer calls this. A held bill arrives with the first POLL after its time, and until then
// m_inEscrow keeps further bills out.
void SimBillValidator::finishMove() {
    if (!m_moving || now() < m_movedAt)
        return;
    const int type = *m_inEscrow;
    m_inEscrow.reset();
    if (*m_moving)
        stack(type);
    else
        push(static_cast<uint8_t>(kReturnedBase | type));
    m_moving.reset();
}

// Eleven fixed bytes, then one credit byte for each of the 16 types: 27 in all, with 16-bit values
// high byte first.
std::vector<uint8_t> SimBillValidator::setupBytes() const {
    const uint8_t head[] = {
        static_cast<uint8_t>(m_level),
        static_cast<uint8_t>(kCountry >> 8),
        static_cast<uint8_t>(kCountry & 0xFF),
        static_cast<uint8_t>(kScaling >> 8),
        static_cast<uint8_t>(kScaling & 0xFF),
        static_cast<uint8_t>(kDecimals),
        static_cast<uint8_t>(kStackerCapacity >> 8),
        static_cast<uint8_t>(kStackerCapacity & 0xFF),
        0x00, // no bill type needs high security
        0x00,
        0xFF, // escrow capable
    };
    std::vector<uint8_t> out(std::size(head) + m_credit.size());
    std::copy(std::begin(head), std::end(head), out.begin());
    std::copy(m_credit.begin(), m_credit.end(), out.begin() + std::ssize(head));
    return out;
}

// 3 + 12 + 12 + 2 = 29 bytes, or 33 with the feature bits.
std::vector<uint8_t> SimBillValidator::identityBytes(bool withFeatures) const {
    std::vector<uint8_t> out;
    appendText(out, kManufacturer, 3);
    appendText(out, kSerial, 12);
    appendText(out, kModel, 12);
    out.insert(out.end(), std::begin(kSoftwareVersion), std::end(kSoftwareVersion));
    if (withFeatures)
        out.insert(out.end(), {0x00, 0x00, 0x00, 0x00}); // neither file transport nor recycling
    return out;
}

} // namespace ravlok::sim
