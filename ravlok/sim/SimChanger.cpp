/*
 * Plays the changer's side of the bus: tubes of coins, payouts, a queue of events and a one-line
 * display. dataLength tells how many data bytes a command takes, and handle then carries it out
 * and builds the answer. Coins, levers and faults are queued in m_events, which POLL empties. A
 * payout either leaves the tubes at once and is followed by busy POLLs, or waits in m_slow and
 * comes out coin by coin as POLL or PAYOUT VALUE POLL arrives. A reset clears enables, features
 * and events but leaves the coins in their tubes.
 */
#include "sim/SimChanger.h"

#include <algorithm>
#include <utility>

namespace ravlok::sim {
namespace {

constexpr uint8_t kReset = 0;
constexpr uint8_t kSetup = 1;
constexpr uint8_t kTubeStatus = 2;
constexpr uint8_t kPoll = 3;
constexpr uint8_t kCoinType = 4;
constexpr uint8_t kDispense = 5;
constexpr uint8_t kExpansion = 7;

// The first data byte of an EXPANSION command.
constexpr uint8_t kIdentification = 0x00;
constexpr uint8_t kFeatureEnable = 0x01;
constexpr uint8_t kPayout = 0x02;
constexpr uint8_t kPayoutStatus = 0x03;
constexpr uint8_t kPayoutValuePoll = 0x04;
constexpr uint8_t kDisplayText = 0x10;
constexpr uint8_t kDisplayInfo = 0x11;
constexpr size_t kDisplayHeader = 6; // sub-command, attributes, x, y, length, offset
constexpr size_t kDisplayPiece = 28;

constexpr uint8_t kJustReset = 0x0B;
constexpr uint8_t kPayoutBusy = 0x02;
constexpr uint8_t kEscrowRequest = 0x01;

// Coin values in units of the scaling factor: 1 is 0.05 and 40 is 2.00. They must stay in rising
// order, because PAYOUT walks the types from last to first to pay the largest coins first.
constexpr std::array<uint8_t, SimChanger::kTypes> kCredit = {1, 2, 4, 10, 20, 40};
constexpr std::array<int, SimChanger::kTypes> kCapacity = {100, 90, 80, 70, 60, 50};
constexpr std::array<int, SimChanger::kTypes> kStartFill = {40, 35, 30, 25, 20, 15};
constexpr size_t kMaxPollBytes = 16;
constexpr int kMostReported = 255; // a tube count in one byte

uint8_t reported(int count) {
    return static_cast<uint8_t>(std::min(count, kMostReported));
}

// Fixed-width field: longer text is cut, shorter text is filled with spaces, so "CG6-32D" in 12
// columns gets five of them.
void put(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
}

} // namespace

// The tubes are filled here and not in powerUp, so a later reset finds the coins where they were.
SimChanger::SimChanger() : SimPeripheral(0x08, "change giver") {
    std::copy(kStartFill.begin(), kStartFill.end(), m_count.begin());
    std::copy(kCapacity.begin(), kCapacity.end(), m_capacity.begin());
    powerUp();
}

void SimChanger::powerUp() {
    m_coinEnable = 0;
    m_manualEnable = 0xFFFF; // MDB: after a reset manual dispense is allowed until COIN TYPE
    m_features = 0;
    m_busyPolls = 0;
    m_payoutUnreported = 0;
    m_payoutCoins.fill(0);
    m_slow = {}; // coins not out yet stay in their tubes
    m_pending.clear();
    // Counted before the queue is cleared. The mask lets 0x40-0x5F through, the accepted coins,
    // and leaves out rejected ones (0x70), hand payouts (0x90) and slugs (0x21).
    for (const auto& e : m_events)
        m_lostAtReset += (e[0] & 0xE0) == 0x40; // to the cash box or a tube
    m_events.clear();
    m_events.push_back({kJustReset});
}

void SimChanger::reset() {
    powerUp();
}

int SimChanger::tubeCount(int type) const {
    return hasType(type) ? m_count[static_cast<size_t>(type)] : 0;
}

int SimChanger::tubeCapacity(int type) const {
    return hasType(type) ? m_capacity[static_cast<size_t>(type)] : 0;
}

// At or above capacity, since setTubeCount and setTubeCapacity can leave a tube holding more than
// its capacity.
bool SimChanger::tubeFull(int type) const {
    return hasType(type) &&
           m_count[static_cast<size_t>(type)] >= m_capacity[static_cast<size_t>(type)];
}

int SimChanger::coinsPaidOut(int type) const {
    return type >= 0 && type < 16 ? m_paidOut[static_cast<size_t>(type)] : 0;
}

bool SimChanger::tubeFaulty(int type) const {
    return hasType(type) && m_fault[static_cast<size_t>(type)];
}

// The event's first byte is the routing with the type in its low four bits, the second the tube
// count afterwards. A coin of type 3 joining 25 others gives 0x53, 26. True means an event was
// queued, even for a coin handed back.
bool SimChanger::insertCoin(int type) {
    if (type < 0 || type > 15)
        return false;
    const auto t = static_cast<uint8_t>(type);
    if (!hasType(type) || !((m_coinEnable >> type) & 1)) {
        m_events.push_back({static_cast<uint8_t>(0x70 | t), reported(tubeCount(type))});
        return true;
    }
    int& count = m_count[t];
    if (!m_fault[t] && count < m_capacity[t]) {
        ++count;
        m_events.push_back({static_cast<uint8_t>(0x50 | t), reported(count)});
    } else {
        m_events.push_back({static_cast<uint8_t>(0x40 | t), reported(count)});
    }
    return true;
}

void SimChanger::rejectCoin(int type) {
    const auto t = static_cast<uint8_t>(std::clamp(type, 0, 15));
    m_events.push_back({static_cast<uint8_t>(0x70 | t), reported(tubeCount(t))});
}

void SimChanger::insertSlug() {
    m_events.push_back({0x21});
}

void SimChanger::pressEscrowLever() {
    m_events.push_back({kEscrowRequest});
}

bool SimChanger::dispenseByHand(int type) {
    if (!hasType(type) || !((m_manualEnable >> type) & 1))
        return false;
    const auto t = static_cast<size_t>(type);
    // Coins promised to a slow payout are not held back here, which is one way payOne can find a
    // tube empty.
    if (m_fault[t] || m_count[t] == 0)
        return false;
    --m_count[t];
    m_events.push_back({static_cast<uint8_t>(0x90 | type), reported(m_count[t])});
    return true;
}

// A tube holding more than its capacity drops to it. No event is queued, so the host learns of the
// change from TUBE STATUS.
void SimChanger::fillTubes() {
    m_count = m_capacity;
}

void SimChanger::emptyTubes() {
    m_count.fill(0);
}

void SimChanger::setTubeCount(int type, int count) {
    if (hasType(type))
        m_count[static_cast<size_t>(type)] = std::clamp(count, 0, kMostCoins);
}

// At least 1, so that an empty working tube does not count as full: TUBE STATUS uses that
// combination for a faulty one.
void SimChanger::setTubeCapacity(int type, int capacity) {
    if (hasType(type))
        m_capacity[static_cast<size_t>(type)] = std::clamp(capacity, 1, kMostCoins);
}

void SimChanger::setTubeFault(int type, bool faulty) {
    if (hasType(type))
        m_fault[static_cast<size_t>(type)] = faulty;
}

// Only the low four bits are kept, so a code cannot pass for a coin event: 0x17 becomes 0x07.
void SimChanger::reportStatus(uint8_t code) {
    m_events.push_back({static_cast<uint8_t>(code & 0x0F)});
}

// The length includes the sub-command byte, so FEATURE ENABLE is 5: one plus four bytes of
// features. handle and expansion index their data without checking its size and rely on these
// lengths.
int SimChanger::dataLength(uint8_t command, std::span<const uint8_t> data) const {
    switch (command) {
    case kReset:
    case kSetup:
    case kTubeStatus:
    case kPoll:
        return 0;
    case kCoinType:
        return 4;
    case kDispense:
        return 1;
    case kExpansion:
        break;
    default:
        return kUnknown;
    }
    if (data.empty())
        return kNeedMore;
    switch (data[0]) {
    case kIdentification:
    case kPayoutStatus:
    case kPayoutValuePoll:
    case kDisplayInfo:
        return 1;
    case kFeatureEnable:
        return 5;
    case kPayout:
        return 2;
    case kDisplayText:
        if (data.size() < kDisplayHeader)
            return kNeedMore;
        // A text of 40 characters comes as 6 + 28 bytes at offset 0, then 6 + 12 at offset 28. The
        // comparison comes first because a negative difference would turn into a huge size_t and
        // ask for a full piece.
        return static_cast<int>(
            kDisplayHeader +
            std::min<size_t>(kDisplayPiece, data[4] > data[5] ? data[4] - data[5] : 0));
    default:
        return kUnknown;
    }
}

Reply SimChanger::handle(uint8_t command, std::span<const uint8_t> data) {
    switch (command) {
    case kReset:
        powerUp();
        return Reply::ack();
    case kSetup:
        return setupReply();
    case kTubeStatus:
        return tubeStatusReply();
    case kPoll:
        return pollReply();
    case kCoinType:
        // High byte first, one bit per type: 0x00, 0x3F enables types 0 to 5.
        m_coinEnable = static_cast<uint16_t>(data[0] << 8 | data[1]);
        m_manualEnable = static_cast<uint16_t>(data[2] << 8 | data[3]);
        return Reply::ack();
    case kDispense: {
        ++m_dispenses;
        // Looked at before this command adds its own coins, which would make it count as busy
        // every time.
        m_whileBusy += busy();
        const int drop = std::exchange(m_dropDispense, 0);
        if (drop == 1)
            return Reply::silent();
        if (slowPayout()) {
            // The low four bits are the type, the high four the number of coins: 0x32 is three
            // coins of type 2.
            queueCoins(data[0] & 0x0F, data[0] >> 4, false);
        } else {
            const int paid = pay(data[0] & 0x0F, data[0] >> 4);
            m_paidOut[data[0] & 0x0F] += paid;
            // Busy for at least one POLL even when no coin came out. Adding rather than setting
            // keeps the POLLs still owed for an earlier payout.
            m_busyPolls += std::max(paid, 1);
        }
        return drop == 2 ? Reply::silent() : Reply::ack();
    }
    case kExpansion:
        return expansion(data);
    default:
        return Reply::silent();
    }
}

// Takes up to n coins from the tube and returns how many there were. The callers keep the paid-out
// totals.
int SimChanger::pay(int type, int n) {
    if (!hasType(type) || m_fault[static_cast<size_t>(type)])
        return 0;
    int& count = m_count[static_cast<size_t>(type)];
    const int paid = std::min(n, count);
    count -= paid;
    return paid;
}

// Coins still queued keep the slow way in use even after the pace is set back to 0, so a new
// payout lines up behind them instead of overtaking.
bool SimChanger::slowPayout() const {
    return m_pollsPerCoin > 0 || m_nextStall.count() > 0 || !m_slow.coins.empty();
}

// Up to n coins of a type for the slow payout, as far as the tube holds coins not yet promised.
int SimChanger::queueCoins(int type, int n, bool byPayout) {
    if (!hasType(type) || m_fault[static_cast<size_t>(type)])
        return 0;
    if (m_slow.coins.empty()) {
        m_slow.polls = 0;
        m_slow.stall = std::exchange(m_nextStall, std::chrono::milliseconds(0));
        m_slow.stallAfterFirst = m_slow.stall.count() > 0;
        m_slow.stalledUntil = {};
    }
    // Queued coins are still in m_count, so they are taken off first: with 5 in the tube and 3
    // promised, a request for 4 gets 2. The lower bound of 0 covers a tube emptied below what was
    // promised.
    const auto promised = std::count_if(m_slow.coins.begin(), m_slow.coins.end(),
                                        [type](const Slow::Coin& c) { return c.type == type; });
    const int k = std::clamp(m_count[static_cast<size_t>(type)] - static_cast<int>(promised), 0, n);
    for (int i = 0; i < k; ++i)
        m_slow.coins.push_back({type, byPayout});
    return k;
}

// One POLL's (or PAYOUT VALUE POLL's) worth of the slow payout; true when it was under way, so
// the changer says it is busy.
bool SimChanger::advancePayout() {
    if (m_slow.coins.empty())
        return false;
    // During a stall the changer is busy, but these POLLs do not count towards the next coin.
    if (now() < m_slow.stalledUntil)
        return true;
    // At a pace of 3, two POLLs just report busy and the third lets a coin out. A pace of 0 is
    // taken as 1.
    if (++m_slow.polls < std::max(m_pollsPerCoin, 1))
        return true;
    m_slow.polls = 0;
    payOne();
    if (std::exchange(m_slow.stallAfterFirst, false))
        m_slow.stalledUntil = now() + m_slow.stall;
    // Still busy on the POLL that released the last coin; the next one finds the queue empty.
    return true;
}

void SimChanger::payOne() {
    const Slow::Coin coin = m_slow.coins.front();
    // Removed before the checks below, so a coin that cannot be paid does not keep the payout busy
    // for good.
    m_slow.coins.pop_front();
    const auto t = static_cast<size_t>(coin.type);
    // A tube emptied or gone faulty meanwhile has nothing to give.
    if (m_fault[t] || m_count[t] == 0)
        return;
    --m_count[t];
    ++m_paidOut[t];
    // Coins for DISPENSE leave the tube too, but PAYOUT STATUS and PAYOUT VALUE POLL tell of
    // PAYOUT coins alone.
    if (coin.byPayout) {
        ++m_payoutCoins[t];
        m_payoutUnreported += kCredit[t];
    }
}

// 23 bytes: level, country, scaling, decimals, two bytes of tube routing (0x003F for six types)
// and 16 credits, with 0 for types that do not exist.
Reply SimChanger::setupReply() const {
    std::vector<uint8_t> r = {3, 0x19, 0x78, kScaling, kDecimals};
    uint16_t routing = 0;
    for (int t = 0; t < kTypes; ++t)
        routing = static_cast<uint16_t>(routing | 1u << t);
    r.push_back(static_cast<uint8_t>(routing >> 8));
    r.push_back(static_cast<uint8_t>(routing));
    for (size_t t = 0; t < 16; ++t)
        r.push_back(t < kCredit.size() ? kCredit[t] : 0);
    return Reply::bytes(std::move(r));
}

Reply SimChanger::tubeStatusReply() const {
    uint16_t full = 0;
    std::vector<uint8_t> counts;
    for (int t = 0; t < 16; ++t) {
        if (!hasType(t)) {
            counts.push_back(0);
            continue;
        }
        // A faulty tube: full with no coins, as MDB reports a bad tube.
        const bool faulty = m_fault[static_cast<size_t>(t)];
        if (faulty || tubeFull(t))
            full = static_cast<uint16_t>(full | 1u << t);
        // The count stops at 255 while the tube may hold up to kMostCoins.
        counts.push_back(
            faulty ? 0 : static_cast<uint8_t>(std::min(m_count[static_cast<size_t>(t)], 255)));
    }
    std::vector<uint8_t> r = {static_cast<uint8_t>(full >> 8), static_cast<uint8_t>(full)};
    r.insert(r.end(), counts.begin(), counts.end());
    return Reply::bytes(std::move(r));
}

Reply SimChanger::identification() const {
    std::vector<uint8_t> r;
    put(r, "QVX", 3);
    put(r, "000004711032", 12);
    put(r, "CG6-32D", 12);
    r.push_back(0x01); // version 1.05, BCD
    r.push_back(0x05);
    const uint32_t offered = m_offersPayout ? 1u : 0u;
    // Four bytes, high byte first, with alternative payout as bit 0 of the last.
    for (int shift = 24; shift >= 0; shift -= 8)
        r.push_back(static_cast<uint8_t>(offered >> shift));
    return Reply::bytes(std::move(r));
}

Reply SimChanger::pollReply() {
    std::vector<uint8_t> r;
    bool busy = advancePayout();
    if (m_busyPolls > 0) {
        --m_busyPolls;
        busy = true;
    }
    if (busy)
        r.push_back(kPayoutBusy);
    // An event goes out whole or waits, and order is kept. After the busy byte seven two-byte
    // events fit, 15 bytes; without it eight do.
    while (!m_events.empty() && r.size() + m_events.front().size() <= kMaxPollBytes) {
        r.insert(r.end(), m_events.front().begin(), m_events.front().end());
        m_events.pop_front();
    }
    // Taken off at once: the base repeats the reply until the master ACKs it.
    return r.empty() ? Reply::ack() : Reply::bytes(std::move(r));
}

Reply SimChanger::expansion(std::span<const uint8_t> data) {
    switch (data[0]) {
    case kIdentification:
        return identification();
    case kFeatureEnable:
        m_features = static_cast<uint32_t>(data[1]) << 24 | static_cast<uint32_t>(data[2]) << 16 |
                     static_cast<uint32_t>(data[3]) << 8 | data[4];
        return Reply::ack();
    case kPayout: {
        // The feature has to be both offered and enabled by the host. powerUp clears m_features,
        // so after a RESET a PAYOUT gets a NAK until FEATURE ENABLE comes again.
        if (!m_offersPayout || !(m_features & 1u))
            return Reply::nak();
        ++m_payouts;
        m_whileBusy += busy();
        // Largest coins first, as far as the tubes go.
        int left = data[1];
        if (slowPayout()) {
            // A PAYOUT that joins coins still queued adds to the counts instead of starting them
            // over.
            if (m_slow.coins.empty())
                m_payoutCoins.fill(0);
            for (int t = kTypes; t-- > 0;)
                left -= queueCoins(t, left / kCredit[static_cast<size_t>(t)], true) *
                        kCredit[static_cast<size_t>(t)];
            return Reply::ack();
        }
        m_payoutCoins.fill(0);
        int coins = 0;
        // With full tubes 75 is paid as 40 + 20 + 10 + 4 + 1. When the 2.00 tube is empty its
        // share stays in left and passes to the smaller coins, here three of 20 first.
        for (int t = kTypes; t-- > 0;) {
            const int n = pay(t, left / kCredit[static_cast<size_t>(t)]);
            m_payoutCoins[static_cast<size_t>(t)] = n;
            m_paidOut[static_cast<size_t>(t)] += n;
            left -= n * kCredit[static_cast<size_t>(t)];
            coins += n;
        }
        // The value that really came out: if 75 was asked and the tubes left 3 unpaid, this is 72.
        m_payoutUnreported = data[1] - left;
        m_busyPolls += std::max(coins, 1);
        return Reply::ack();
    }
    case kPayoutStatus: {
        // Asking for the status does not move a payout on; a host must keep sending POLL or PAYOUT
        // VALUE POLL for it to end.
        if (busy())
            return Reply::ack(); // still paying
        std::vector<uint8_t> r;
        for (int n : m_payoutCoins)
            r.push_back(static_cast<uint8_t>(n));
        return Reply::bytes(std::move(r));
    }
    case kPayoutValuePoll:
        return valuePollReply();
    case kDisplayInfo:
        return Reply::bytes({static_cast<uint8_t>(m_hasDisplay ? kColumns : 0),
                             static_cast<uint8_t>(m_hasDisplay ? 1 : 0)});
    case kDisplayText:
        return m_hasDisplay ? displayPage(data) : Reply::nak();
    default:
        return Reply::silent();
    }
}

// The value paid since the last PAYOUT or value poll, 00 while nothing came out; a lone ACK once
// the payout is over and all of it was told.
Reply SimChanger::valuePollReply() {
    bool paying = advancePayout();
    if (m_busyPolls > 0) {
        --m_busyPolls;
        paying = true;
    }
    // A fast PAYOUT of 30 as 20 + 10 is busy twice: the first value poll says 30, the second 00,
    // the third gets the lone ACK.
    if (!paying && m_payoutUnreported == 0)
        return Reply::ack();
    // One byte holds at most 255, and the rest waits for the next poll: 300 is told as 255, then
    // 45.
    const int told = std::min(m_payoutUnreported, 255);
    m_payoutUnreported -= told;
    return Reply::bytes({static_cast<uint8_t>(told)});
}

// Pages are joined in m_pending and shown once the announced length is there. The offset of a page
// must equal the number of characters already received. A length of 0 completes at once, which
// lets the host clear the line without text.
Reply SimChanger::displayPage(std::span<const uint8_t> data) {
    const size_t length = data[4];
    const size_t offset = data[5];
    if (offset == 0)
        m_pending.clear();
    if (offset != m_pending.size())
        return Reply::nak(); // a page out of order: the text has to start again
    for (uint8_t b : data.subspan(kDisplayHeader))
        m_pending += static_cast<char>(b);
    if (m_pending.size() >= length)
        showText(data[1], data[2], data[3], m_pending);
    return Reply::ack();
}

void SimChanger::showText(int attributes, int x, int y, const std::string& text) {
    // Columns count from 1, and 0 is taken as 1.
    x = std::max(x, 1);
    // Without this bit the new text overwrites its own columns and leaves the others as they were.
    if (attributes & 0x80)
        m_line.assign(kColumns, ' ');
    // Flashing and scrolling are set anew by every text, so a plain one ends an earlier scroll,
    // and this happens even when the row is refused below.
    m_flash = attributes & 0x02;
    m_scroll = attributes & 0x01;
    m_scrollPos = 0;
    m_scrollText.clear();
    if (y != 0)
        return; // one row only
    if (m_scroll) {
        // The whole text runs through the line from column x on.
        m_scrollText = std::string(static_cast<size_t>(x - 1), ' ') + text + "   ";
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t column = static_cast<size_t>(x - 1) + i;
        // Text past the last column is cut: five characters from column 30 show three.
        if (column >= kColumns)
            break;
        m_line[column] = text[i];
    }
}

std::string SimChanger::displayLine() const {
    // m_line is kept while text scrolls and shows again afterwards. The emptiness check also keeps
    // the modulo below from dividing by zero.
    if (!m_scroll || m_scrollText.empty())
        return m_line;
    std::string out;
    // The window wraps around, so a text shorter than the line appears several times in it, parted
    // by its trailing spaces.
    for (size_t i = 0; i < kColumns; ++i)
        out += m_scrollText[(m_scrollPos + i) % m_scrollText.size()];
    return out;
}

void SimChanger::advanceScroll() {
    if (m_scroll && !m_scrollText.empty())
        m_scrollPos = (m_scrollPos + 1) % m_scrollText.size();
}

} // namespace ravlok::sim
