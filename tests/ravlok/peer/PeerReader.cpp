/*
 * Plays the reader's side of each command: dataLength tells the bus how many data bytes belong to
 * a command, and handle then carries out the complete block. An empty result from handle stands
 * for a plain ACK; what the reader has to say later goes through queue into m_events and leaves on
 * a POLL in the order it was added. m_state decides which commands are taken, while m_approved and
 * m_request describe the vend in progress. handle reads the data bytes without checking their
 * count, so it needs blocks of the length dataLength gave.
 */
#include "peer/PeerReader.h"

#include <algorithm>

namespace ravlok::testkit {
namespace {

constexpr uint8_t kReset = 0;
constexpr uint8_t kSetup = 1;
constexpr uint8_t kPoll = 2;
constexpr uint8_t kVend = 3;
constexpr uint8_t kReader = 4;
constexpr uint8_t kExpansion = 7;
constexpr int kScale = 5; // cents per step on the bus
constexpr size_t kMaxReply = 35;

} // namespace

// The count includes the sub-command byte d[0]; -1 means the length is not known until that byte
// has arrived. A VEND REQUEST takes 5: the sub-command, two price bytes and two item bytes.
int PeerReader::dataLength(uint8_t command, std::span<const uint8_t> d) const {
    switch (command) {
    case kReset:
    case kPoll:
        return 0;
    case kSetup:
        return 5; // config data and max/min prices both take five in the 16-bit form
    case kVend:
        if (d.empty())
            return -1;
        return d[0] == 0x00 || d[0] == 0x05 || d[0] == 0x06 ? 5 : d[0] == 0x02 ? 3 : 1;
    case kReader:
        if (d.empty())
            return -1;
        return d[0] == 0x03 ? 9 : 1;
    case kExpansion:
        if (d.empty())
            return -1;
        return d[0] == 0x00 ? 30 : d[0] == 0x03 ? 11 : d[0] == 0x04 ? 5 : 1;
    default:
        return 1; // REVALUE and the rest: level 2, not this reader; the sub-command only
    }
}

void PeerReader::queue(std::vector<uint8_t> message) {
    m_events.push_back(std::move(message));
}

// The state stays as it was, so the master can carry on with a command that fits it.
std::vector<uint8_t> PeerReader::outOfSequenceAck() {
    ++m_outOfSequence;
    queue({0x0B}); // level 1: no state byte
    return {};
}

std::vector<uint8_t> PeerReader::handle(uint8_t command, std::span<const uint8_t> d) {
    switch (command) {
    case kReset:
        ++m_resets;
        // -1 stands for no charged vend, so an approved vend of 0 cents counts here too.
        if (m_approved >= 0) { // a reset between approval and success counts as success
            ++m_sold;
            m_soldCents += m_approved;
        }
        m_approved = -1;
        m_request.clear();
        m_vended = false;
        m_state = State::Inactive;
        // Replaces the whole queue: answers still waiting from before the RESET are lost.
        // m_cardGiven and m_balance are kept, so a RESET neither brings the card back nor refills
        // it.
        m_events.assign(1, {0x00});
        return {};
    case kPoll: {
        std::vector<uint8_t> reply;
        m_sent.clear();
        // Only whole messages are packed; one that would take the reply past 35 bytes stays at the
        // front for the next POLL.
        while (!m_events.empty() && reply.size() + m_events.front().size() <= kMaxReply) {
            reply.insert(reply.end(), m_events.front().begin(), m_events.front().end());
            m_sent.push_back(m_events.front());
            m_events.pop_front();
        }
        return reply;
    }
    case kSetup:
        if (m_state == State::Vend)
            return outOfSequenceAck();
        if (d[0] == 0x00) {
            if (m_state == State::Inactive)
                m_state = State::Disabled;
            // level 1, EUR, scale 5, 2 decimals, 5 s, refunds and cash sale
            return {0x01, 0x01, 0x19, 0x78, kScale, 0x02, 0x05, 0x09};
        }
        return {};
    case kExpansion:
        if (m_state == State::Vend)
            return outOfSequenceAck();
        if (d[0] == 0x00) {
            std::vector<uint8_t> id{0x09, 'P', 'R', 'D'};
            // The text has 25 characters, which makes 29 bytes with the four before it; the resize
            // drops the last space, and the two bytes after it bring the reply to the full 30.
            for (char c : std::string("000000000042TCP READER   "))
                id.push_back(static_cast<uint8_t>(c));
            id.resize(28);
            id.push_back(0x01);
            id.push_back(0x00);
            return id;
        }
        return {};
    case kReader:
        if (d[0] == 0x01) { // ENABLE
            if (m_state == State::Disabled)
                m_state = State::Enabled;
            else if (m_state != State::Enabled)
                return outOfSequenceAck();
            if (!m_cardGiven) {
                m_cardGiven = true;
                m_state = State::Session;
                // A card with 1000 cents gives 200 steps, sent as 03 00 C8.
                const int steps = m_balance / kScale;
                queue({0x03, static_cast<uint8_t>(steps >> 8), static_cast<uint8_t>(steps)});
            }
            return {};
        }
        if (d[0] == 0x00) { // DISABLE
            if (m_state == State::Enabled)
                m_state = State::Disabled;
            return {};
        }
        return outOfSequenceAck();
    case kVend:
        switch (d[0]) {
        case 0x00: { // VEND REQUEST
            // Must come before the state check, which would report the repeat as out of sequence.
            if (m_state == State::Vend &&
                std::equal(d.begin(), d.end(), m_request.begin(), m_request.end()))
                return {}; // the master missed our answer and said it again
            if (m_state != State::Session || m_vended)
                return outOfSequenceAck();
            ++m_vendRequests;
            m_request.assign(d.begin(), d.end());
            // Price bytes 00 14 are 20 steps, so 100 cents.
            const int cents = (d[1] << 8 | d[2]) * kScale;
            m_state = State::Vend;
            // A refusal returns to Session at once and leaves m_vended false, so the master may
            // ask again in the same session.
            if (cents > m_balance) {
                m_state = State::Session;
                m_request.clear();
                queue({0x06});
            } else {
                m_balance -= cents;
                m_approved = cents;
                queue({0x05, d[1], d[2]});
            }
            return {};
        }
        case 0x02: // VEND SUCCESS
            if (m_state != State::Vend || m_approved < 0)
                return outOfSequenceAck();
            ++m_sold;
            m_soldCents += m_approved;
            // Without this a later RESET would count the same vend as sold again.
            m_approved = -1;
            m_state = State::Session;
            m_vended = true;
            m_request.clear();
            return {};
        case 0x03: // VEND FAILURE
            if (m_state != State::Vend || m_approved < 0)
                return outOfSequenceAck();
            m_balance += m_approved;
            m_approved = -1;
            m_state = State::Session;
            m_vended = true;
            m_request.clear();
            return {};
        case 0x01: // VEND CANCEL
            if (m_state != State::Vend || m_approved >= 0)
                return outOfSequenceAck();
            m_state = State::Session;
            m_request.clear();
            queue({0x06});
            return {};
        case 0x04: // SESSION COMPLETE
            if (m_state != State::Session)
                return outOfSequenceAck();
            // m_cardGiven stays set, so another READER ENABLE opens no new session.
            m_state = State::Enabled;
            m_vended = false;
            queue({0x07});
            return {};
        case 0x05: // CASH SALE
            if (m_state == State::Vend || m_state == State::Inactive)
                return outOfSequenceAck();
            ++m_cashSales;
            return {};
        default:
            return outOfSequenceAck();
        }
    default:
        return outOfSequenceAck();
    }
}

// handle already took these messages off m_events when it built the reply, so only the copy is
// dropped here.
void PeerReader::pollDelivered(std::span<const uint8_t>) {
    m_sent.clear(); // delivered; an unacknowledged reply is sent again by MdbPeer
}

} // namespace ravlok::testkit
