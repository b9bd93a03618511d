#include "devices/CoinValidatorPoll.h"

#include "Ravlok32.h"

namespace ravlok::devices {
namespace {

// An event matches a row when (first byte & mask) == value; the first matching row wins.
struct TevoPollRule {
    uint8_t mask;
    uint8_t value;
    int length; // bytes the event takes, 0 when not known
    TevoEffect effect;
    uint32_t status;
    int errorCode;
    const char* text;
};

using E = TevoEffect;

// The one table from POLL bytes to status bits and effects. The shapes are the changer's, so a
// POLL reply of either device splits the same way: 01yy xxxx and 1yyy xxxx take a second byte,
// 001x xxxx counts slugs, 0000 xxxx is a status code. 0x10 is ours: a reject with a reason but
// without a coin type.
constexpr TevoPollRule kRules[] = {
    {0xF0, 0x40, 2, E::Accepted, TEVO_STATUS_COIN_ACCEPTED, 0, "coin accepted to the cash box"},
    {0xF0, 0x50, 2, E::Accepted, TEVO_STATUS_COIN_ACCEPTED, 0, "coin accepted to its slot"},
    {0xF0, 0x60, 2, E::Unknown, TEVO_STATUS_UNKNOWN, 0, "coin with routing 10, which is not used"},
    {0xF0, 0x70, 2, E::RejectedWithType, TEVO_STATUS_REJECT_NUMBERED, 0, "coin returned"},
    {0x80, 0x80, 2, E::Unknown, TEVO_STATUS_UNKNOWN, 0, "manual dispense, which a validator lacks"},
    {0xE0, 0x20, 1, E::Slugs, TEVO_STATUS_REJECT, 0, "coins not recognised"},
    {0xFF, 0x10, 2, E::RejectedNoType, TEVO_STATUS_REJECT_NUMBERED, 0, "unknown coin returned"},
    {0xF0, 0x10, 0, E::Unreadable, TEVO_STATUS_UNKNOWN | TEVO_STATUS_ERROR, MDB_ERR_PROTOCOL,
     "a reserved event whose length is not known"},
    {0xFF, 0x0B, 1, E::JustReset, TEVO_STATUS_RESET, 0, "just reset"},
    {0xFF, 0x03, 1, E::Fault, TEVO_STATUS_ERROR, MDB_ERR_NO_CREDIT, "no credit"},
    {0xFF, 0x05, 1, E::Fault, TEVO_STATUS_ERROR, MDB_ERR_DOUBLE_ARRIVAL, "double arrival"},
    {0xFF, 0x06, 1, E::Fault, TEVO_STATUS_ERROR, MDB_ERR_ACCEPTOR_UNPLUGGED, "acceptor unplugged"},
    {0xFF, 0x08, 1, E::Fault, TEVO_STATUS_ERROR, MDB_ERR_ROM_CHECKSUM, "ROM checksum error"},
    {0xFF, 0x09, 1, E::Fault, TEVO_STATUS_ERROR, MDB_ERR_COIN_ROUTING, "coin routing error"},
    {0xFF, 0x0A, 1, E::Fault, TEVO_STATUS_ERROR, MDB_ERR_BUSY, "validator busy"},
    {0xFF, 0x0C, 1, E::Fault, TEVO_STATUS_ERROR, MDB_ERR_COIN_JAM, "coin jam"},
    {0xFF, 0x0D, 1, E::Fault, TEVO_STATUS_ERROR, MDB_ERR_COIN_REMOVAL,
     "possible credited coin removal"},
    // 00, the changer's 01, 02, 04 and 07, and 0E, 0F: no meaning for a coin validator.
    {0xF0, 0x00, 1, E::Unknown, TEVO_STATUS_UNKNOWN, 0, "status code without a meaning here"},
};

const TevoPollRule& ruleFor(uint8_t b) {
    for (const TevoPollRule& r : kRules)
        if ((b & r.mask) == r.value)
            return r;
    return kRules[std::size(kRules) - 1]; // unreachable: every byte matches a row above
}

} // namespace

std::vector<TevoEvent> parseTevoPoll(std::span<const uint8_t> reply) {
    std::vector<TevoEvent> events;
    for (size_t i = 0; i < reply.size(); ++i) {
        const uint8_t b = reply[i];
        const TevoPollRule& rule = ruleFor(b);
        TevoEvent e;
        e.code = b;
        e.effect = rule.effect;
        e.status = rule.status;
        e.errorCode = rule.errorCode;
        e.text = rule.text;
        if (rule.length == 0) {
            events.push_back(e);
            break;
        }
        if (rule.length == 2 && i + 1 >= reply.size()) {
            e.effect = E::Unreadable;
            e.status = TEVO_STATUS_UNKNOWN | TEVO_STATUS_ERROR;
            e.errorCode = MDB_ERR_PROTOCOL;
            e.text = "a two-byte event without its second byte";
            events.push_back(e);
            break;
        }
        const int second = rule.length == 2 ? reply[++i] : 0;
        switch (e.effect) {
        case E::Accepted:
            e.coinType = b & 0x0F;
            e.slot = second;
            break;
        case E::RejectedWithType:
            e.coinType = b & 0x0F;
            e.rejectNumber = second;
            break;
        case E::RejectedNoType:
            e.rejectNumber = second;
            break;
        case E::Slugs:
            e.count = b & 0x1F;
            break;
        default:
            break;
        }
        events.push_back(e);
    }
    return events;
}

std::string tevoPollMeaning(std::span<const uint8_t> reply) {
    std::string out;
    for (const TevoEvent& e : parseTevoPoll(reply)) {
        if (!out.empty())
            out += ", ";
        out += e.text;
        switch (e.effect) {
        case E::Accepted:
            out +=
                " (coin " + std::to_string(e.coinType) + ", slot " + std::to_string(e.slot) + ")";
            break;
        case E::RejectedWithType:
            out += " (coin " + std::to_string(e.coinType) + ", reason " +
                   std::to_string(e.rejectNumber) + ")";
            break;
        case E::RejectedNoType:
            out += " (reason " + std::to_string(e.rejectNumber) + ")";
            break;
        case E::Slugs:
            out += " (" + std::to_string(e.count) + ")";
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace ravlok::devices
