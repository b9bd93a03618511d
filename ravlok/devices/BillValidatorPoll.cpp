#include "devices/BillValidatorPoll.h"

#include <array>
#include <cstdio>

namespace ravlok::devices {
namespace {

// A byte matches a row when (byte & mask) == value; the first matching row wins.
struct PollByteRule {
    uint8_t mask;
    uint8_t value;
    uint32_t status;
    BillEffect effect;
    const char* text; // in the trace: after "bill N " for bill events, after the count for counts
};

constexpr uint32_t bit(int n) {
    return 1u << n;
}

// The one table from POLL bytes to status bits, effects and words. Bill routing (1yyy xxxx) keeps
// yyy as the route, so the window's routes 0 stacked, 1 escrow, 2 returned and 4 rejected come
// through as they are; recycler routes (3, 5-7) have no text there but are still bill events.
constexpr std::array<PollByteRule, 23> kRules{{
    {0xF0, 0x80, BLV_STATUS_BILL, BillEffect::Stacked, "stacked"},
    {0xF0, 0x90, BLV_STATUS_BILL, BillEffect::Escrowed, "to escrow"},
    {0xF0, 0xA0, BLV_STATUS_BILL, BillEffect::Returned, "returned"},
    // to the recycler: kept, as stacked
    {0xF0, 0xB0, BLV_STATUS_BILL, BillEffect::Stacked, "to the recycler"},
    {0xF0, 0xC0, BLV_STATUS_BILL, BillEffect::Rejected, "rejected (disabled)"},
    {0xF0, 0xD0, BLV_STATUS_BILL, BillEffect::None, "to the recycler by manual fill"},
    {0xF0, 0xE0, BLV_STATUS_BILL, BillEffect::None, "dispensed by hand"},
    {0xF0, 0xF0, BLV_STATUS_BILL, BillEffect::None, "from the recycler to the cash box"},
    {0xFF, 0x01, bit(1), BillEffect::None, "defective motor"},
    {0xFF, 0x02, bit(2), BillEffect::None, "sensor problem"},
    {0xFF, 0x03, bit(3), BillEffect::None, "validator busy"},
    {0xFF, 0x04, bit(4), BillEffect::None, "ROM checksum error"},
    {0xFF, 0x05, bit(5), BillEffect::None, "validator jammed"},
    {0xFF, 0x06, BLV_STATUS_RESET, BillEffect::JustReset, "just reset"},
    {0xFF, 0x07, bit(7), BillEffect::None, "bill removed"},
    {0xFF, 0x08, bit(8), BillEffect::None, "cash box out of position"},
    {0xFF, 0x09, bit(9), BillEffect::None, "validator disabled"},
    {0xFF, 0x0A, bit(10), BillEffect::None, "invalid escrow request"},
    {0xFF, 0x0B, bit(11), BillEffect::Rejected, "bill rejected (not recognised)"},
    // Possible credited bill removal: someone pulled a bill back out. Bit 12 stands for a silent
    // device, so it shares "bill removed", the nearest text the window has.
    {0xFF, 0x0C, bit(7), BillEffect::None, "possible credited bill removal"},
    // Insertions while disabled: bills refused, as a reject would be.
    {0xE0, 0x40, bit(11), BillEffect::Attempts, "insertions while disabled"},
    // Recycler status (level 2 recyclers): the library does not interpret it.
    {0xE0, 0x20, BLV_STATUS_UNKNOWN, BillEffect::None, "recycler status"},
    // 0x00 and 0x0D-0x1F: no meaning defined.
    {0x00, 0x00, BLV_STATUS_UNKNOWN, BillEffect::None, "status code MDB does not define"},
}};

const PollByteRule& ruleFor(uint8_t b) {
    for (const PollByteRule& r : kRules)
        if ((b & r.mask) == r.value)
            return r;
    return kRules.back(); // unreachable: the last row matches every byte
}

} // namespace

BillEvent decodeBillPollByte(uint8_t b) {
    BillEvent e;
    e.raw = b;
    const PollByteRule& r = ruleFor(b);
    e.status = r.status;
    e.effect = r.effect;
    if (e.status == BLV_STATUS_BILL) {
        e.billType = b & 0x0F;
        e.route = (b >> 4) & 0x07;
    }
    if (e.effect == BillEffect::Rejected)
        e.count = 1;
    else if (e.effect == BillEffect::Attempts)
        e.count = b & 0x1F;
    return e;
}

std::string billPollMeaning(std::span<const uint8_t> reply) {
    std::string out;
    for (const uint8_t b : reply) {
        const BillEvent e = decodeBillPollByte(b);
        const char* text = ruleFor(b).text;
        if (!out.empty())
            out += ", ";
        if (e.status == BLV_STATUS_BILL) {
            out += "bill " + std::to_string(e.billType) + " " + text;
        } else if (e.effect == BillEffect::Attempts) {
            out += std::to_string(e.count) + " " + text;
        } else if (e.status == BLV_STATUS_UNKNOWN) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", b);
            out += std::string(text) + " (" + hex + ")";
        } else {
            out += text;
        }
    }
    return out;
}

} // namespace ravlok::devices
