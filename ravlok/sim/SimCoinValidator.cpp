/*
 * Queues what happens to each coin as a short byte event, hands the events out when polled, and
 * answers the other commands from constants and a settings record. The base class asks
 * dataLength() how long a block is while it arrives, and calls handle() once it is complete.
 * Settings change in two steps: page writes fill m_pending, then a commit checks it and copies it
 * to m_settings. powerUp() drops the queue, the uncommitted pages and the master's coin mask
 * together.
 */
#include "sim/SimCoinValidator.h"

#include <algorithm>
#include <cstring>

namespace ravlok::sim {
namespace {

constexpr uint8_t kReset = 0;
constexpr uint8_t kSetup = 1;
constexpr uint8_t kPoll = 3;
constexpr uint8_t kCoinType = 4;
constexpr uint8_t kExpansion = 7;

constexpr uint8_t kIdentification = 0x10;
constexpr uint8_t kCustomerCode = 0x11;
constexpr uint8_t kReadSettings = 0x12;
constexpr uint8_t kWriteSettings = 0x13;
constexpr uint8_t kCommitSettings = 0x14;

constexpr uint8_t kJustReset = 0x0B;
constexpr uint8_t kToCashBox = 0x40;
constexpr uint8_t kToSlot = 0x50;
constexpr uint8_t kReturned = 0x70;
constexpr uint8_t kUnknownReturned = 0x10;
constexpr uint8_t kInhibited = 0x01;
constexpr uint8_t kNotRecognised = 0x02;
constexpr uint8_t kSlotOutOfRange = 0x01;
constexpr uint8_t kCashBoxOutOfRange = 0x02;

constexpr size_t kMaxPollBytes = 16;
// Three words and sixteen slot words of two bytes each: 2 * (3 + 16) = 38. image() must produce
// exactly this length, since pageLength() bounds the page copies by it.
constexpr size_t kRecordLength = 38;
constexpr size_t kPageSize = 32;
constexpr size_t kTextLength = 13;

// Page 0 holds 32 bytes and page 1 the last 6; from page 2 on the result is 0, which callers
// refuse. Without the comparison the subtraction would wrap around in size_t.
size_t pageLength(size_t page) {
    const size_t from = page * kPageSize;
    return from < kRecordLength ? std::min(kPageSize, kRecordLength - from) : 0;
}

void appendText(std::vector<uint8_t>& out, const char* text, size_t n) {
    const size_t len = std::strlen(text);
    for (size_t i = 0; i < n; ++i)
        out.push_back(i < len ? static_cast<uint8_t>(text[i]) : 0);
}

void appendWord(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

uint16_t wordAt(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

bool isSlot(int n) {
    return n >= 1 && n <= SimCoinValidator::kSlots;
}

} // namespace

SimCoinValidator::Settings SimCoinValidator::factorySettings() {
    Settings s;
    for (size_t t = 0; t < 16; ++t) {
        if (kCredit[t] != 0)
            s.enable = static_cast<uint16_t>(s.enable | 1u << t);
        s.slot[t] = static_cast<uint16_t>(t % 7 + 1); // slots 1-7; 8 leads to the cash box
    }
    return s;
}

SimCoinValidator::SimCoinValidator() : SimPeripheral(kAddress, "coin validator") {
    powerUp();
}

void SimCoinValidator::powerUp() {
    // The settings live in its memory; acceptance waits for the master's COIN TYPE.
    m_coinTypes = 0;
    // Pages written but not committed are lost here, and m_pending gets the full 38 bytes that
    // page writes and commit() index into.
    m_pending = image(m_settings);
    // Counts before the queue is replaced. The mask matches 0x40-0x5F, so 0x42 and 0x53 count,
    // while a returned coin such as 0x72 gives 0x60 and does not.
    for (const auto& e : m_events)
        m_lostAtReset += !e.empty() && (e[0] & 0xE0) == kToCashBox; // cash box or a slot
    m_events.assign(1, {kJustReset});
}

void SimCoinValidator::reset() {
    ++m_resets;
    powerUp();
}

void SimCoinValidator::restart() {
    powerUp();
}

void SimCoinValidator::push(std::vector<uint8_t> event) {
    m_events.push_back(std::move(event));
}

void SimCoinValidator::queuePollBytes(std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> reply(bytes);
    // A longer event would never fit in pollReply() and would block those queued behind it.
    reply.resize(std::min(reply.size(), kMaxPollBytes)); // one POLL reply holds no more
    push(std::move(reply));
}

// The event is settled at the drop, so later changes of mask or settings do not alter it. With
// factory settings and type 2 enabled by the master it is 0x52 0x03; with the toCashBox bit set,
// 0x42 0x08; not enabled, 0x72 0x01.
void SimCoinValidator::insertCoin(int type) {
    if (type < 0 || type > 15 || kCredit[static_cast<size_t>(type)] == 0) {
        push({kUnknownReturned, kNotRecognised});
        return;
    }
    const auto t = static_cast<uint8_t>(type);
    const bool enabled = (m_coinTypes >> t) & (m_settings.enable >> t) & 1;
    if (!enabled)
        push({static_cast<uint8_t>(kReturned | t), kInhibited});
    else if ((m_settings.toCashBox >> t) & 1)
        push({static_cast<uint8_t>(kToCashBox | t), static_cast<uint8_t>(m_settings.cashBox)});
    else
        push({static_cast<uint8_t>(kToSlot | t), static_cast<uint8_t>(m_settings.slot[t])});
}

void SimCoinValidator::rejectCoin(uint8_t number, int type) {
    if (type >= 0 && type <= 15)
        push({static_cast<uint8_t>(kReturned | type), number});
    else
        push({kUnknownReturned, number});
}

// commit() reads this layout back: cash box at 0, enable at 2, toCashBox at 4, the slot of type t
// at 6 + 2 * t. Change both together.
std::vector<uint8_t> SimCoinValidator::image(const Settings& s) const {
    std::vector<uint8_t> out;
    appendWord(out, s.cashBox);
    appendWord(out, s.enable);
    appendWord(out, s.toCashBox);
    for (uint16_t slot : s.slot)
        appendWord(out, slot);
    return out;
}

// Counts the bytes between the address byte and the CHK, sub-command included. handle() and
// expansion() index data without checking its size because of these lengths.
int SimCoinValidator::dataLength(uint8_t command, std::span<const uint8_t> data) const {
    switch (command) {
    case kReset:
    case kSetup:
    case kPoll:
        return 0;
    case kCoinType:
        return 2;
    case kExpansion:
        break;
    default:
        return kUnknown;
    }
    if (data.empty())
        return kNeedMore;
    switch (data[0]) {
    case kIdentification:
    case kCustomerCode:
    case kCommitSettings:
        return 1;
    case kReadSettings:
        return 2;
    // Page 0 makes 2 + 32 = 34 bytes and page 1 makes 2 + 6 = 8; page 2 makes 2, so its block
    // still ends and can get its NAK.
    case kWriteSettings:
        // A page beyond the record carries nothing; it is refused.
        return data.size() < 2 ? kNeedMore : static_cast<int>(2 + pageLength(data[1]));
    default:
        return kUnknown;
    }
}

Reply SimCoinValidator::handle(uint8_t command, std::span<const uint8_t> data) {
    switch (command) {
    case kReset:
        reset();
        return Reply::ack();
    case kSetup:
        return setupReply();
    case kPoll:
        return pollReply();
    case kCoinType:
        m_coinTypes = static_cast<uint16_t>(data[0] << 8 | data[1]);
        return Reply::ack();
    case kExpansion:
        return expansion(data);
    default:
        return Reply::silent();
    }
}

Reply SimCoinValidator::expansion(std::span<const uint8_t> data) {
    switch (data[0]) {
    case kIdentification:
        return identification();
    case kCustomerCode:
        return Reply::bytes({static_cast<uint8_t>(kCustomer >> 8), kCustomer & 0xFF});
    case kReadSettings: {
        // Reads the active record, not m_pending, so written pages show up only after a successful
        // commit.
        const size_t n = pageLength(data[1]);
        if (n == 0)
            return Reply::nak();
        const std::vector<uint8_t> all = image(m_settings);
        const auto from = all.begin() + static_cast<std::ptrdiff_t>(data[1] * kPageSize);
        return Reply::bytes(std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(n)));
    }
    case kWriteSettings: {
        const size_t n = pageLength(data[1]);
        if (n == 0)
            return Reply::nak();
        std::copy_n(data.begin() + 2, n,
                    m_pending.begin() + static_cast<std::ptrdiff_t>(data[1] * kPageSize));
        return Reply::ack();
    }
    case kCommitSettings:
        return commit();
    default:
        return Reply::silent();
    }
}

Reply SimCoinValidator::commit() {
    // The pending record stays as it is either way, so a COMMIT repeated after a lost answer
    // gets the same answer.
    Settings s;
    s.cashBox = wordAt(m_pending, 0);
    s.enable = wordAt(m_pending, 2);
    s.toCashBox = wordAt(m_pending, 4);
    for (size_t t = 0; t < 16; ++t)
        s.slot[t] = wordAt(m_pending, 6 + 2 * t);
    // The checks run before m_settings is touched, so a refused record changes nothing. The cash
    // box comes first, then the lowest bad type: slot 9 for type 3, read at offset 12, answers
    // 0x01 0x03.
    if (!isSlot(s.cashBox))
        return Reply::bytes({kCashBoxOutOfRange, 0xFF});
    for (size_t t = 0; t < 16; ++t)
        if (!isSlot(s.slot[t]))
            return Reply::bytes({kSlotOutOfRange, static_cast<uint8_t>(t)});
    m_settings = s;
    ++m_commits;
    return Reply::ack();
}

Reply SimCoinValidator::setupReply() const {
    std::vector<uint8_t> r = {
        0x01, // command set level
        static_cast<uint8_t>(kCountry >> 8),
        static_cast<uint8_t>(kCountry & 0xFF),
        kScaling,
        kDecimals,
        static_cast<uint8_t>(kSlots),
        static_cast<uint8_t>(m_settings.cashBox),
    };
    r.insert(r.end(), kCredit.begin(),
             kCredit.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(m_setupCredits, 16)));
    return Reply::bytes(std::move(r));
}

// The fixed widths give 3 + 13 + 13 + 2 + 4 = 35 bytes; shorter texts are filled up with zero
// bytes.
Reply SimCoinValidator::identification() const {
    std::vector<uint8_t> r;
    appendText(r, kManufacturer, 3);
    appendText(r, kDevice, kTextLength);
    appendText(r, kModel, kTextLength);
    r.insert(r.end(), std::begin(kVersion), std::end(kVersion));
    r.insert(r.end(), {0x00, 0x00, 0x00, 0x00}); // no optional features
    return Reply::bytes(std::move(r));
}

Reply SimCoinValidator::pollReply() {
    std::vector<uint8_t> r;
    // Events are taken whole and in order. After the one-byte reset event seven two-byte events
    // fit (15 bytes); an eighth would make 17 and waits for a later reply.
    while (!m_events.empty() && r.size() + m_events.front().size() <= kMaxPollBytes) {
        r.insert(r.end(), m_events.front().begin(), m_events.front().end());
        m_events.pop_front();
    }
    // Taken off at once: the base repeats the reply until the master ACKs it.
    return r.empty() ? Reply::ack() : Reply::bytes(std::move(r));
}

} // namespace ravlok::sim
