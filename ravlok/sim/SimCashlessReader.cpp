/*
 * Plays a card reader as a state machine: SETUP takes it from inactive to disabled, ENABLE lets it
 * wait for a card, presentCard opens a session, and SESSION COMPLETE closes it. Outcomes of vends,
 * revalues and cancels are queued in m_events as whole messages for pollReply to hand over, while
 * configuration and identification are answered directly. A command that does not fit the state
 * ends in outOfSequenceReply and is not acted on. The card is charged on approval, and
 * m_approvedCents holds that amount until the vend is booked or refunded, -1 meaning no approved
 * vend is open. Amounts are kept in cents and divided by kScale on the wire.
 */
#include "sim/SimCashlessReader.h"

#include <algorithm>
#include <cstring>

namespace ravlok::sim {
namespace {

constexpr uint8_t kReset = 0;
constexpr uint8_t kSetup = 1;
constexpr uint8_t kPoll = 2;
constexpr uint8_t kVend = 3;
constexpr uint8_t kReader = 4;
constexpr uint8_t kRevalue = 5;
constexpr uint8_t kExpansion = 7;

constexpr uint8_t kJustReset = 0x00;
constexpr uint8_t kConfig = 0x01;
constexpr uint8_t kBeginSession = 0x03;
constexpr uint8_t kSessionCancel = 0x04;
constexpr uint8_t kApproved = 0x05;
constexpr uint8_t kDenied = 0x06;
constexpr uint8_t kEndSession = 0x07;
constexpr uint8_t kCancelled = 0x08;
constexpr uint8_t kPeripheralId = 0x09;
constexpr uint8_t kMalfunction = 0x0A;
constexpr uint8_t kOutOfSequence = 0x0B;
constexpr uint8_t kRevalueApproved = 0x0D;
constexpr uint8_t kRevalueDenied = 0x0E;
constexpr uint8_t kRevalueLimit = 0x0F;
constexpr uint8_t kRefundFailed = 0xC1;
constexpr size_t kMaxReply = 35;
constexpr uint8_t kVersion[2] = {0x02, 0x07};

// High byte first. There is no range check: at + 1 must lie within the length dataLength gives for
// the sub-command.
uint16_t be16(std::span<const uint8_t> d, size_t at) {
    return static_cast<uint16_t>(d[at] << 8 | d[at + 1]);
}

void appendText(std::vector<uint8_t>& out, const char* text, size_t n) {
    const size_t len = std::strlen(text);
    for (size_t i = 0; i < n; ++i)
        out.push_back(i < len ? static_cast<uint8_t>(text[i]) : ' ');
}

// The amount is already divided by kScale and has to fit 16 bits, as anything above them is cut
// off.
std::vector<uint8_t> withAmount(uint8_t code, int scaled) {
    return {code, static_cast<uint8_t>(scaled >> 8), static_cast<uint8_t>(scaled)};
}

// The reader's state code in COMMAND OUT OF SEQUENCE (level 2/3).
uint8_t stateCode(SimCashlessReader::State s) {
    switch (s) {
    case SimCashlessReader::State::Inactive:
        return 1;
    case SimCashlessReader::State::Disabled:
        return 2;
    case SimCashlessReader::State::Enabled:
        return 3;
    case SimCashlessReader::State::SessionIdle:
        return 4;
    case SimCashlessReader::State::Vend:
        return 5;
    case SimCashlessReader::State::Revalue:
        return 6;
    }
    return 0;
}

} // namespace

const char* SimCashlessReader::stateName(State s) {
    switch (s) {
    case SimCashlessReader::State::Inactive:
        return "inactive";
    case SimCashlessReader::State::Disabled:
        return "disabled";
    case SimCashlessReader::State::Enabled:
        return "enabled, waiting for a card";
    case SimCashlessReader::State::SessionIdle:
        return "session open";
    case SimCashlessReader::State::Vend:
        return "vend";
    case SimCashlessReader::State::Revalue:
        return "revalue";
    }
    return "?";
}

// POLL is command 2 for a reader, where the bill validator has it as 3, so the base class is told.
SimCashlessReader::SimCashlessReader(uint8_t address)
    : SimPeripheral(address, address == 0x60 ? "cashless reader 2" : "cashless reader", kPoll) {
    powerUp();
}

void SimCashlessReader::powerUp() {
    // A vend it approved and nobody ended counts as sold: the card stays charged.
    if (m_approvedCents >= 0) {
        ++m_sold;
        m_soldCents += m_approvedCents;
    }
    m_approvedCents = -1;
    m_vendAnswered = false;
    m_state = State::Inactive;
    m_disablePending = false;
    m_cardIn = false;
    // Until SETUP names the master's level the reader works at level 1, whatever its own level is.
    m_vmcLevel = 1;
    m_timeoutSent = false;
    // Messages from before the reset are dropped, so "just reset" is the first thing POLL says.
    m_events.clear();
    m_events.push_back({kJustReset});
}

void SimCashlessReader::reset() {
    ++m_resets;
    powerUp();
}

// The same return to power-up as reset, but not counted in m_resets.
void SimCashlessReader::restart() {
    powerUp();
}

void SimCashlessReader::push(std::vector<uint8_t> message) {
    m_events.push_back(std::move(message));
}

// The lower level of the two sides counts: a level 3 reader with a level 2 master works at level
// 2. It decides the form of several messages and whether revalue is available.
int SimCashlessReader::workingLevel() const {
    return std::min(m_level, m_vmcLevel);
}

// Returns false and changes nothing unless the reader is enabled and waiting, so a second card
// cannot replace an open session.
bool SimCashlessReader::presentCard(int balanceCents) {
    if (m_state != State::Enabled || balanceCents < 0)
        return false;
    m_cardIn = true;
    // Capped so that the scaled balance is at most FFFE and fits the two bytes of BEGIN SESSION.
    m_balance = std::min(balanceCents, 0xFFFE * kScale);
    m_state = State::SessionIdle;
    m_sessionSince = now();
    m_timeoutSent = false;
    std::vector<uint8_t> m = withAmount(kBeginSession, m_balance / kScale);
    // At level 1 the message is 3 bytes long, from level 2 on 10.
    if (workingLevel() >= 2) {
        const uint8_t rest[] = {0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00}; // media ID, type, data
        m.insert(m.end(), std::begin(rest), std::end(rest));
    }
    push(std::move(m));
    return true;
}

// Only asks for the end of the session: the state stays until the master sends SESSION COMPLETE.
// Until then the missing card makes new vend requests and revalues fail, while a vend already
// approved can still be booked or refunded.
void SimCashlessReader::removeCard() {
    if (!m_cardIn)
        return;
    m_cardIn = false;
    if (m_state == State::SessionIdle || m_state == State::Vend)
        push({kSessionCancel});
}

void SimCashlessReader::reportError(uint8_t code) {
    push({kMalfunction, code});
}

// Lengths include the sub-command byte, so each command that has one asks for it first with
// kNeedMore.
int SimCashlessReader::dataLength(uint8_t command, std::span<const uint8_t> d) const {
    switch (command) {
    case kReset:
    case kPoll:
        return 0;
    case kSetup:
        if (d.empty())
            return kNeedMore;
        return d[0] <= 0x01 ? 5 : kUnknown;
    case kVend:
        if (d.empty())
            return kNeedMore;
        // 06 (negative vend) has a length although the reader does not offer it: the block is
        // taken whole and vend then answers it as out of sequence. READER 03 is treated the same
        // way.
        switch (d[0]) {
        case 0x00:
        case 0x05:
        case 0x06:
            return 5;
        case 0x02:
            return 3;
        case 0x01:
        case 0x03:
        case 0x04:
            return 1;
        default:
            return kUnknown;
        }
    case kReader:
        if (d.empty())
            return kNeedMore;
        return d[0] <= 0x02 ? 1 : d[0] == 0x03 ? 9 : kUnknown;
    case kRevalue:
        if (d.empty())
            return kNeedMore;
        return d[0] == 0x00 ? 3 : d[0] == 0x01 ? 1 : kUnknown;
    case kExpansion:
        if (d.empty())
            return kNeedMore;
        switch (d[0]) {
        case 0x00:
            return 30;
        case 0x03:
            return 11;
        case 0x04:
            return 5;
        default:
            return kUnknown;
        }
    default:
        return kUnknown;
    }
}

Reply SimCashlessReader::handle(uint8_t command, std::span<const uint8_t> data) {
    const bool vendRequest = command == kVend && !data.empty() && data[0] == 0x00;
    // Only a request with the same data directly after the first is a repeat; any other command
    // between them, such as POLL, makes it a new one. Without this a repeat after a denial would
    // be decided again, and one after an approval would be noted as a second vend.
    if (vendRequest && m_lastBlockWasRequest &&
        std::equal(data.begin(), data.end(), m_lastRequest.begin(), m_lastRequest.end()))
        return Reply::ack(); // the master missed our answer and said it again: one vend
    m_lastBlockWasRequest = vendRequest;
    if (vendRequest)
        m_lastRequest.assign(data.begin(), data.end());
    switch (command) {
    case kReset:
        reset();
        return Reply::ack();
    case kPoll:
        return pollReply();
    case kSetup:
        return setup(data);
    case kVend:
        return vend(data);
    case kReader:
        return reader(data);
    case kRevalue:
        return revalue(data);
    case kExpansion:
        return expansion(data);
    default:
        return Reply::silent();
    }
}

// The broken rule is recorded before the misbehaviour is looked at, so the master's mistake is
// noted even when the reader keeps quiet about it. The state stays as it was. With a session open,
// POLL then reports 0B 04 at level 2 or 3 and 0B alone at level 1.
Reply SimCashlessReader::outOfSequenceReply(MasterRule rule) {
    broke(rule, std::string("command out of sequence in state ") + stateName(m_state));
    if (misbehaving(Misbehaviour::NoOutOfSequence))
        return Reply::ack(); // taken without a word
    ++m_outOfSequence;
    if (workingLevel() >= 2)
        push({kOutOfSequence, stateCode(m_state)});
    else
        push({kOutOfSequence});
    return Reply::ack(); // taken, not acted on
}

Reply SimCashlessReader::pollReply() {
    // The timeout is noticed on a POLL, not by a timer. The state stays SessionIdle until the
    // master completes the session, so m_timeoutSent keeps the cancel from being queued on every
    // further POLL.
    if (m_sessionTimeout.count() > 0 && m_state == State::SessionIdle && !m_timeoutSent &&
        now() - m_sessionSince >= m_sessionTimeout) {
        m_timeoutSent = true; // nobody chose: the reader gives up on the session
        push({kSessionCancel});
    }
    if (m_events.empty())
        return Reply::ack();
    std::vector<uint8_t> reply;
    // Messages are never split: with 30 bytes gathered, a 10-byte message would pass the limit of
    // 35 and waits for the next POLL.
    while (!m_events.empty() && reply.size() + m_events.front().size() <= kMaxReply) {
        reply.insert(reply.end(), m_events.front().begin(), m_events.front().end());
        m_events.pop_front();
    }
    return Reply::bytes(std::move(reply));
}

Reply SimCashlessReader::setup(std::span<const uint8_t> d) {
    if (m_state == State::Vend || m_state == State::Revalue)
        return outOfSequenceReply();
    if (d[0] == 0x00) {
        // A level outside 1-3 is pulled to the nearest end, so a master that says 0 is treated as
        // level 1.
        m_vmcLevel = std::clamp<int>(d[1], 1, 3);
        // Only an inactive reader moves on; a SETUP repeated while enabled or in a session leaves
        // the state alone.
        if (m_state == State::Inactive)
            m_state = State::Disabled;
        return Reply::bytes(configMessage()); // the answer directly
    }
    const uint16_t max = be16(d, 1);
    const uint16_t min = be16(d, 3);
    // FFFF as maximum and 0000 as minimum stand for no limit given and are kept as empty.
    m_maxPrice = max == 0xFFFF ? std::nullopt : std::optional(max);
    m_minPrice = min == 0x0000 ? std::nullopt : std::optional(min);
    return Reply::ack();
}

Reply SimCashlessReader::vend(std::span<const uint8_t> d) {
    switch (d[0]) {
    case 0x00: { // VEND REQUEST
        if (m_state == State::Vend)
            return outOfSequenceReply(MasterRule::SecondVend);
        if (m_state != State::SessionIdle)
            return outOfSequenceReply();
        ++m_vendRequests;
        const int cents = be16(d, 1) * kScale;
        // A held request stays in this state with m_vendAnswered false and no approved amount, so
        // VEND SUCCESS and VEND FAILURE are out of sequence and VEND CANCEL is the command that
        // ends it.
        m_state = State::Vend;
        m_vendAnswered = false;
        if (m_holdNext) {
            m_holdNext = false;
            return Reply::ack(); // no answer until VEND CANCEL
        }
        m_vendAnswered = true;
        // Denied on demand, for a price above the balance, or because the card is gone. A price
        // equal to the balance is approved. The session stays open after a denial, so another
        // request may follow.
        if (m_denyNext || cents > m_balance || !m_cardIn) {
            m_denyNext = false;
            ++m_denied;
            m_state = State::SessionIdle; // denied: the vend is over
            push({kDenied});
        } else {
            // With 1000 cents on the card and a price of 250, 750 remain and m_approvedCents is
            // 250. VEND SUCCESS adds the 250 to the sales, VEND FAILURE brings the balance back to
            // 1000.
            m_balance -= cents; // charged now, refunded on VEND FAILURE
            m_approvedCents = cents;
            push(withAmount(kApproved, cents / kScale));
        }
        return Reply::ack();
    }
    case 0x01: // VEND CANCEL
        // Once the request has been approved a cancel comes too late: the charge stands until VEND
        // SUCCESS or VEND FAILURE.
        if (m_state != State::Vend || m_vendAnswered)
            return outOfSequenceReply();
        ++m_denied;
        m_vendAnswered = true;
        m_state = State::SessionIdle;
        push({kDenied});
        return Reply::ack();
    case 0x02: // VEND SUCCESS
        // The state alone is not enough, since a held request is in Vend too without having been
        // approved.
        if (m_state != State::Vend || m_approvedCents < 0)
            return outOfSequenceReply(MasterRule::VendNotApproved);
        ++m_sold;
        m_soldCents += m_approvedCents;
        m_approvedCents = -1;
        m_state = State::SessionIdle;
        // The session timeout starts over after a sale, leaving time for another choice.
        m_sessionSince = now();
        return Reply::ack();
    case 0x03: // VEND FAILURE
        if (m_state != State::Vend || m_approvedCents < 0)
            return outOfSequenceReply();
        // With refunds made to fail the card stays charged and POLL reports the malfunction 0A C1.
        // The vend is over either way.
        if (m_failRefunds) {
            push({kMalfunction, kRefundFailed});
        } else {
            m_balance += m_approvedCents;
            ++m_refunds;
        }
        m_approvedCents = -1;
        m_state = State::SessionIdle;
        return Reply::ack();
    case 0x04: // SESSION COMPLETE
        // A vend still open has to be ended first, so no approved amount is left behind when the
        // session closes.
        if (m_state != State::SessionIdle)
            return outOfSequenceReply();
        endSession();
        return Reply::ack();
    case 0x05: // CASH SALE
        // Needs no card and no session, and is accepted while disabled too; cash is counted apart
        // from card sales.
        if (m_state == State::Vend || m_state == State::Revalue || m_state == State::Inactive)
            return outOfSequenceReply();
        ++m_cashSales;
        m_cashCents += be16(d, 1) * kScale;
        return Reply::ack();
    default: // NEGATIVE VEND: an option this reader does not offer
        return outOfSequenceReply();
    }
}

// A DISABLE that came during the session takes effect here; otherwise the reader waits for the
// next card.
void SimCashlessReader::endSession() {
    m_cardIn = false;
    m_state = m_disablePending ? State::Disabled : State::Enabled;
    m_disablePending = false;
    push({kEndSession});
}

Reply SimCashlessReader::reader(std::span<const uint8_t> d) {
    switch (d[0]) {
    case 0x00: // DISABLE
        // An inactive reader acknowledges DISABLE and stays inactive, as only SETUP takes it out
        // of that state.
        if (m_state == State::Enabled)
            m_state = State::Disabled;
        else if (m_state != State::Disabled && m_state != State::Inactive)
            m_disablePending = true; // after the session
        return Reply::ack();
    case 0x01: // ENABLE
        // Enabling an enabled reader is acknowledged and changes nothing. During a session it is
        // out of sequence, and a DISABLE already waiting stays in force.
        if (m_state == State::Disabled)
            m_state = State::Enabled;
        else if (m_state != State::Enabled)
            return outOfSequenceReply();
        m_disablePending = false;
        return Reply::ack();
    case 0x02: // CANCEL
        if (m_state != State::Enabled)
            return outOfSequenceReply();
        push({kCancelled});
        return Reply::ack();
    default: // DATA ENTRY RESPONSE: not offered
        return outOfSequenceReply();
    }
}

Reply SimCashlessReader::revalue(std::span<const uint8_t> d) {
    // The revalue is settled within this call, so the state remains SessionIdle throughout.
    if (workingLevel() < 2 || m_state != State::SessionIdle)
        return outOfSequenceReply();
    // A balance above kMaxBalance gives a room of 0 and not a negative limit.
    const int room = std::max(0, kMaxBalance - m_balance);
    if (d[0] == 0x01) {
        if (m_cardIn)
            push(withAmount(kRevalueLimit, room / kScale));
        else
            push({kRevalueDenied});
        return Reply::ack();
    }
    const int cents = be16(d, 1) * kScale;
    // An amount that fills the room exactly is still accepted; one above it is denied as a whole,
    // not in part.
    if (!m_cardIn || cents > room) {
        push({kRevalueDenied});
    } else {
        m_balance += cents;
        ++m_revalues;
        push({kRevalueApproved});
    }
    return Reply::ack();
}

Reply SimCashlessReader::expansion(std::span<const uint8_t> d) {
    if (m_state == State::Vend || m_state == State::Revalue)
        return outOfSequenceReply();
    if (d[0] == 0x00)
        return Reply::bytes(identityMessage());
    // Option enable needs level 3 on both sides; time and date is acknowledged at any level.
    if (d[0] == 0x04 && workingLevel() < 3)
        return outOfSequenceReply();
    return Reply::ack(); // time and date, option enable (it offers none)
}

// Names the reader's own level, not the working one, as the master needs it to settle on a common
// level.
std::vector<uint8_t> SimCashlessReader::configMessage() const {
    return {kConfig,
            static_cast<uint8_t>(m_level),
            static_cast<uint8_t>(kCountry >> 8),
            static_cast<uint8_t>(kCountry),
            kScale,
            kDecimals,
            kMaxResponseSeconds,
            kOptions};
}

// 1 + 3 + 12 + 12 + 2 = 30 bytes, and 34 at level 3, where the option bits follow.
std::vector<uint8_t> SimCashlessReader::identityMessage() const {
    std::vector<uint8_t> m{kPeripheralId};
    appendText(m, kManufacturer, 3);
    appendText(m, kSerial, 12);
    appendText(m, kModel, 12);
    m.push_back(kVersion[0]);
    m.push_back(kVersion[1]);
    if (workingLevel() >= 3) {
        const uint8_t none[] = {0, 0, 0, 0}; // no options offered
        m.insert(m.end(), std::begin(none), std::end(none));
    }
    return m;
}

} // namespace ravlok::sim
