// The bill validator's commands and replies in words, for the trace.
#include "devices/BillValidatorPoll.h"
#include "devices/BillValidatorSetup.h"
#include "devices/Bytes.h"
#include "devices/FrameMeaning.h"

#include <cstdio>

namespace ravlok::devices {
namespace {

// These are values of the low three bits of a request's first byte; the bits above them are the
// address.
constexpr uint8_t kSetup = 1;
constexpr uint8_t kPoll = 3;
constexpr uint8_t kBillType = 4;
constexpr uint8_t kEscrow = 5;
constexpr uint8_t kStacker = 6;
constexpr uint8_t kExpansion = 7;

// Lists nonzero entries as "type: credit", with the index as the type: 1, 2, 0, 5 and then zeros
// give "0: 1, 1: 2, 3: 5". The numbers are shown as they are, without the scaling factor.
std::string credits(const std::array<uint8_t, 16>& credit) {
    std::string out;
    for (size_t t = 0; t < credit.size(); ++t) {
        if (credit[t] == 0)
            continue;
        if (!out.empty())
            out += ", ";
        out += std::to_string(t) + ": " + std::to_string(credit[t]);
    }
    return out.empty() ? "none" : out;
}

// A reply that cannot be parsed is reported with its length, so the trace still shows what came.
std::string setupMeaning(std::span<const uint8_t> r) {
    const auto s = parseBillSetup(r);
    if (!s)
        return "SETUP too short (" + std::to_string(r.size()) + " bytes)";
    char country[8];
    std::snprintf(country, sizeof country, "%04X", s->country);
    return "level " + std::to_string(s->level) + ", country " + country + ", scaling " +
           std::to_string(s->scaling) + ", " + std::to_string(s->decimals) + " decimals, stacker " +
           std::to_string(s->stackerCapacity) + ", escrow " + (s->escrow ? "yes" : "no") +
           ", credits " + credits(s->credit);
}

} // namespace

// q must not be empty, as q[0] is read before any length check. A request that is too short, or
// another command, gives an empty text.
std::string billRequestMeaning(std::span<const uint8_t> q) {
    const uint8_t offset = q[0] & 0x07;
    // Five bytes cover the command and the two fields that start at 1 and 3.
    if (offset == kBillType && q.size() >= 5)
        return "accept " + typeList(word(q, 1)) + "; escrow " + typeList(word(q, 3));
    if (offset == kEscrow && q.size() >= 2)
        return q[1] ? "stack the bill" : "return the bill";
    return {};
}

// A reply does not name its command, so q decides how r is read. Here too q needs at least one
// byte.
std::string billReplyMeaning(std::span<const uint8_t> q, std::span<const uint8_t> r) {
    switch (q[0] & 0x07) {
    case kSetup:
        return setupMeaning(r);
    case kPoll:
        return billPollMeaning(r);
    case kStacker:
        if (const auto s = parseBillStacker(r))
            return std::to_string(s->count) + " bills in the stacker" + (s->full ? ", full" : "");
        return {};
    case kExpansion:
        // The fields lie at 0-2, 3-14, 15-26 and 27-28. Neither subspan nor the index checks
        // bounds, so kMinLength must be at least 29.
        if (q.size() >= 2 && (q[1] == 0x00 || q[1] == 0x02) && r.size() >= BillIdentity::kMinLength)
            return fieldText(r.subspan(0, 3)) + ", serial " + fieldText(r.subspan(3, 12)) +
                   ", model " + fieldText(r.subspan(15, 12)) + ", version " +
                   bcdVersion(r[27], r[28]);
        return {};
    default:
        return {};
    }
}

} // namespace ravlok::devices
