#include "peer/PeerDevices.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

namespace ravlok::testkit {
namespace {

constexpr uint8_t kReset = 0;
constexpr uint8_t kSetup = 1;
constexpr uint8_t kPoll = 3;
constexpr uint8_t kExpansion = 7;

// Coin types 0-5 of both coin devices: credit x 5 / 10^2.
constexpr uint8_t kCoinCredit[6] = {1, 2, 4, 10, 20, 40};
double coinValue(int type) {
    return type < 6 ? kCoinCredit[type] * 5 / 100.0 : 0;
}
// Bill types 0-5: credit x 100 / 10^2.
constexpr uint8_t kBillCredit[6] = {5, 10, 20, 50, 100, 200};
double billValue(int type) {
    return type < 6 ? kBillCredit[type] : 0;
}

void append(std::vector<uint8_t>& to, std::string_view text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        to.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// An EXPANSION command: the sub-command decides the length, so it must be seen first.
int expansionLength(std::span<const uint8_t> dataSoFar, int withData, uint8_t sub) {
    if (dataSoFar.empty())
        return -1;
    return dataSoFar[0] == sub ? withData : 1;
}

} // namespace

// ---- change giver

int PeerChanger::dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const {
    switch (command) {
    case 4: // COIN TYPE
        return 4;
    case 5: // DISPENSE
        return 1;
    case kExpansion:
        if (dataSoFar.empty())
            return -1;
        if (dataSoFar[0] == 0x02) // PAYOUT and its amount
            return 2;
        return expansionLength(dataSoFar, 5, 0x01); // FEATURE ENABLE takes four bytes
    default:
        return 0;
    }
}

PeerChanger::PeerChanger(const ChangerConfig& config) : m_config(config) {
    std::copy(config.tubes.begin(), config.tubes.end(), m_tubes.begin());
}

std::vector<uint8_t> PeerChanger::handle(uint8_t command, std::span<const uint8_t> data) {
    // TUBE STATUS and the POLL events say at most 255 coins, whatever the tube holds.
    const auto reported = [this](size_t t) {
        return static_cast<uint8_t>(std::min(m_tubes[t], 255));
    };
    switch (command) {
    case kReset:
        m_events = {0x0B};
        m_afterReset.clear();
        if (!m_nextReset.empty()) {
            m_events = m_nextReset.front();
            m_afterReset.assign(m_nextReset.begin() + 1, m_nextReset.end());
            m_nextReset.clear();
        }
        m_payQueue.clear();
        m_payoutSeen = false;
        return {};
    case kSetup: {
        std::vector<uint8_t> r = {
            static_cast<uint8_t>(m_config.level), 0x19, 0x78, 5, 2, 0x00, 0x3F};
        r.insert(r.end(), std::begin(kCoinCredit), std::end(kCoinCredit));
        r.resize(23, 0);
        return r;
    }
    case 2: { // TUBE STATUS
        std::vector<uint8_t> r = {0, 0};
        for (size_t t = 0; t < m_tubes.size(); ++t)
            r.push_back(reported(t));
        return r;
    }
    case kPoll:
        if (!m_events.empty())
            return std::exchange(m_events, {});
        if (!m_afterReset.empty()) {
            std::vector<uint8_t> r = m_afterReset.front();
            m_afterReset.erase(m_afterReset.begin());
            return r;
        }
        if (paying()) {
            tick();
            return {0x02}; // payout busy
        }
        return {};
    case 4: // COIN TYPE
        if ((data[0] | data[1]) && !m_inserted) {
            m_inserted = true;
            ++m_tubes[4];
            m_events.insert(m_events.end(), {0x54, reported(4), 0x42, reported(2)});
            for (int i = 0; i < m_config.extraTwoEuros; ++i)
                m_events.insert(m_events.end(), {0x45, reported(5)});
        }
        return {};
    case 5: // DISPENSE: the coins come out over the next POLLs
        if (!paying())
            m_ticks = 0;
        for (int n = data[0] >> 4; n > 0; --n)
            m_payQueue.push_back(data[0] & 0x0F);
        m_byDispense = true;
        keepSome();
        return {};
    case kExpansion:
        if (data[0] == 0x00) { // IDENTIFICATION
            std::vector<uint8_t> r;
            append(r, "TST", 3);
            append(r, "000000004711", 12);
            append(r, "PEERCHANGER1", 12);
            r.insert(r.end(), {0x01, 0x05, 0, 0, 0});
            r.push_back(m_config.alternativePayout ? 0x01 : 0x00); // b0: alternative payout
            return r;
        }
        if (data[0] == 0x02) { // PAYOUT: largest coins first
            int left = data[1];
            std::array<int, 16> have = m_tubes;
            m_payout = {};
            m_sinceValuePoll = 0;
            m_ticks = 0;
            m_byDispense = false;
            for (int t = 5; t >= 0; --t)
                for (auto& n = have[static_cast<size_t>(t)]; left >= kCoinCredit[t] && n > 0; --n) {
                    left -= kCoinCredit[t];
                    m_payQueue.push_back(t);
                }
            m_payoutSeen = true;
            keepSome();
            return {};
        }
        if (data[0] == 0x04) { // PAYOUT VALUE POLL: paid since the last one; a lone ACK: done
            if (paying())
                tick();
            if (m_payoutSeen && m_config.endlessValue > 0)
                return {static_cast<uint8_t>(m_config.endlessValue)};
            if (!paying() && m_sinceValuePoll == 0)
                return {};
            return {static_cast<uint8_t>(std::exchange(m_sinceValuePoll, 0))};
        }
        if (data[0] == 0x03) { // PAYOUT STATUS: a lone ACK while still paying
            if (paying())
                return {};
            return {m_payout.begin(), m_payout.end()};
        }
        return {};
    default:
        return {};
    }
}

void PeerChanger::keepSome() {
    // They stay in the tube; the changer believes it paid them and says nothing.
    for (int n = m_config.keepsSilently; n > 0 && !m_payQueue.empty(); --n)
        m_payQueue.pop_back();
}

void PeerChanger::tick() {
    // The first coin comes out at once, the next ones every so many polls.
    if (m_ticks++ % std::max(1, m_config.pollsPerCoin) == 0)
        payOne();
}

void PeerChanger::payOne() {
    if (m_payQueue.size() == 1 && m_config.lastCoinJams && !m_released)
        return;
    const auto t = static_cast<size_t>(m_payQueue.front());
    m_payQueue.erase(m_payQueue.begin());
    if (m_tubes[t] == 0)
        return; // an empty tube pays nothing
    --m_tubes[t];
    ++m_coinsOut;
    m_centsOut += kCoinCredit[t] * 5;
    if (m_byDispense) {
        ++m_paid;
    } else {
        ++m_payout[t];
        m_valuePaid += coinValue(static_cast<int>(t));
        m_sinceValuePoll += kCoinCredit[t];
    }
}

void PeerChanger::pollDelivered(std::span<const uint8_t> reply) {
    for (size_t i = 0; i < reply.size(); ++i) {
        const uint8_t b = reply[i];
        if ((b & 0xC0) == 0x40) { // coin deposited: 01yy xxxx, tube count
            const int routing = (b >> 4) & 3;
            if (routing == 0 || routing == 1)
                m_reported += coinValue(b & 0x0F);
            ++i;
        } else if (b & 0x80) { // coins dispensed by hand: two bytes
            ++i;
        }
    }
}

// ---- bill validator

int PeerBillValidator::dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const {
    switch (command) {
    case 2: // SECURITY
        return 2;
    case 4: // BILL TYPE
        return 4;
    case 5: // ESCROW
        return 1;
    case kExpansion:
        return expansionLength(dataSoFar, 5, 0x01);
    default:
        return 0;
    }
}

std::vector<uint8_t> PeerBillValidator::handle(uint8_t command, std::span<const uint8_t> data) {
    switch (command) {
    case kReset:
        m_events = {0x06};
        if (m_escrow >= 0)
            ++m_returned; // a reset gives the escrow bill back
        m_escrow = -1;
        return {};
    case kSetup: {
        std::vector<uint8_t> r = {0x02, 0x19, 0x78, 0x00, 100, 2, 0x01, 0xF4, 0x00, 0x00, 0xFF};
        r.insert(r.end(), std::begin(kBillCredit), std::end(kBillCredit));
        r.resize(27, 0);
        return r;
    }
    case kPoll:
        if (std::chrono::steady_clock::now() < m_busyUntil)
            return {0x03}; // validator busy
        return std::exchange(m_events, {});
    case 4: // BILL TYPE
        if ((data[0] | data[1]) && !m_inserted) {
            m_inserted = true;
            m_escrow = 1;
            m_events.push_back(0x91); // type 1 to escrow
        }
        return {};
    case 5: // ESCROW
        if (m_busyFor.count() > 0)
            m_busyUntil = std::chrono::steady_clock::now() + m_busyFor;
        if (m_escrow < 0) {
            m_events.push_back(0x0A); // invalid escrow request
        } else if (data[0] == 1) {
            m_events.push_back(static_cast<uint8_t>(0x80 | m_escrow));
            ++m_stacker;
            ++m_stackedNow;
            m_escrow = -1;
            if (m_stackedNow == 1) { // the next customer's bill, type 2, into escrow
                m_escrow = 2;
                m_events.push_back(0x92);
            }
        } else {
            m_events.push_back(static_cast<uint8_t>(0xA0 | m_escrow));
            ++m_returned;
            m_escrow = -1;
        }
        return {};
    case 6: // STACKER
        return {static_cast<uint8_t>(m_stacker >> 8), static_cast<uint8_t>(m_stacker)};
    case kExpansion:
        if (data[0] == 0x00 || data[0] == 0x02) { // IDENTIFICATION, without or with options
            std::vector<uint8_t> r;
            append(r, "TST", 3);
            append(r, "000047110815", 12);
            append(r, "PEERBILLS016", 12);
            r.insert(r.end(), {0x01, 0x42});
            if (data[0] == 0x02)
                r.insert(r.end(), {0, 0, 0, 0});
            return r;
        }
        return {};
    default:
        return {};
    }
}

void PeerBillValidator::pollDelivered(std::span<const uint8_t> reply) {
    for (uint8_t b : reply) {
        if (!(b & 0x80))
            continue;
        const int route = (b >> 4) & 7;
        const double value = billValue(b & 0x0F);
        if (route == 1) { // escrow: counts here
            m_reported += value;
            m_escrowReported = value;
        } else if (route == 0) { // stacked: counts unless it counted at escrow
            if (m_escrowReported == 0)
                m_reported += value;
            m_escrowReported = 0;
        } else if (route == 2) { // the escrow bill went back, unless the master knew already
            m_reported -= m_escrowReported;
            m_escrowReported = 0;
        }
    }
}

void PeerBillValidator::ackDelivered(uint8_t command, std::span<const uint8_t> data) {
    // The ACK to ESCROW return tells the master the bill went back.
    if (command == 5 && data[0] == 0) {
        m_reported -= m_escrowReported;
        m_escrowReported = 0;
    }
}

// ---- coin validator

int PeerCoinValidator::dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const {
    switch (command) {
    case 4: // COIN TYPE
        return 2;
    case kExpansion:
        if (dataSoFar.empty())
            return -1;
        if (dataSoFar[0] == 0x12) // READ SETTINGS page
            return 2;
        if (dataSoFar[0] == 0x13) // WRITE SETTINGS page and its bytes
            return dataSoFar.size() < 2 ? -1 : 2 + (dataSoFar[1] == 0 ? 32 : 6);
        return 1;
    default:
        return 0;
    }
}

std::vector<uint8_t> PeerCoinValidator::handle(uint8_t command, std::span<const uint8_t> data) {
    switch (command) {
    case kReset:
        m_events = {0x0B};
        return {};
    case kSetup: {
        std::vector<uint8_t> r = {0x01, 0x19, 0x78, 5, 2, 4, 4};
        r.insert(r.end(), std::begin(kCoinCredit), std::end(kCoinCredit));
        r.resize(23, 0);
        return r;
    }
    case kPoll:
        return std::exchange(m_events, {});
    case 4: // COIN TYPE
        if ((data[0] | data[1]) && !m_inserted) {
            m_inserted = true;
            m_events.insert(m_events.end(), {0x53, 0x02, 0x44, 0x04});
        }
        return {};
    case kExpansion:
        if (data[0] == 0x10) { // IDENTIFICATION
            std::vector<uint8_t> r;
            append(r, "TST", 3);
            append(r, "PEERVALIDATOR", 13);
            append(r, "PV-16", 13);
            r.insert(r.end(), {0x02, 0x14, 0, 0, 0, 0});
            return r;
        }
        if (data[0] == 0x11) // CUSTOMER CODE
            return {0x00, 0x10};
        return {};
    default:
        return {};
    }
}

void PeerCoinValidator::pollDelivered(std::span<const uint8_t> reply) {
    for (size_t i = 0; i < reply.size(); ++i) {
        const uint8_t b = reply[i];
        if ((b & 0xE0) == 0x40) // accepted, to the cash box or a slot
            m_reported += coinValue(b & 0x0F);
        if ((b & 0xC0) == 0x40 || b == 0x10) // every two-byte event
            ++i;
    }
}

} // namespace ravlok::testkit
