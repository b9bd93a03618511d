// The change giver's commands and replies in words, for the trace.
#include "devices/Bytes.h"
#include "devices/ChangerCommands.h"
#include "devices/ChangerPoll.h"
#include "devices/ChangerSetup.h"
#include "devices/FrameMeaning.h"

#include <cstdio>

namespace ravlok::devices {
namespace {

constexpr uint8_t kPoll = 3;

// The hex digits of a BCD word are its decimal digits, so 0x1978 prints as 1978; leading zeros are
// kept.
std::string bcd4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// "0: 14, 1: 12, 3: 8" for the types with a non-zero count.
template <class Counts> std::string nonZero(const Counts& counts) {
    std::string out;
    for (size_t t = 0; t < counts.size(); ++t) {
        if (counts[t] == 0)
            continue;
        if (!out.empty())
            out += ", ";
        // A byte is promoted to an integer here, so raw reply bytes print as numbers just as
        // parsed counts do.
        out += std::to_string(t) + ": " + std::to_string(counts[t]);
    }
    return out.empty() ? "none" : out;
}

std::string setupMeaning(std::span<const uint8_t> r) {
    const auto s = parseChangerSetup(r);
    if (!s)
        return "SETUP too short (" + std::to_string(r.size()) + " bytes)";
    return "level " + std::to_string(s->level) + ", country " + bcd4(s->country) + ", scaling " +
           std::to_string(s->scaling) + ", " + std::to_string(s->decimals) +
           " decimals, tubes for " + typeList(s->routing) + ", credits " + nonZero(s->credit);
}

std::string tubeStatusMeaning(std::span<const uint8_t> r) {
    const auto tubes = parseChangerTubes(r);
    if (!tubes)
        return "TUBE STATUS too short (" + std::to_string(r.size()) + " bytes)";
    return "coins in tubes " + nonZero(tubes->count) + "; full " +
           (tubes->full ? typeList(tubes->full) : std::string("none"));
}

std::string identificationMeaning(std::span<const uint8_t> r) {
    // Three, twelve and twelve characters and two version bytes make 29; a shorter reply gets no
    // text rather than a partial one.
    if (r.size() < 29)
        return {};
    return fieldText(r.subspan(0, 3)) + ", serial " + fieldText(r.subspan(3, 12)) + ", model " +
           fieldText(r.subspan(15, 12)) + ", version " + bcdVersion(r[27], r[28]);
}

} // namespace

// q starts with the address byte. An empty result means there is nothing to add in words, be it
// for a command not handled here or for one too short to hold its fields.
std::string changerRequestMeaning(std::span<const uint8_t> q) {
    using namespace changercmd;
    // The changer's commands start at 0x08, so the low three bits are the offset: 0x0D gives 5,
    // DISPENSE.
    const uint8_t offset = q[0] & 0x07;
    if (offset == kCoinType && q.size() >= 5)
        return "accept " + typeList(word(q, 1)) + "; dispense by hand " + typeList(word(q, 3));
    // The count is in the high four bits and the coin type in the low four: 0x32 reads as 3 x coin
    // 2.
    if (offset == kDispense && q.size() >= 2)
        return std::to_string(q[1] >> 4) + " x coin " + std::to_string(q[1] & 0x0F);
    if (offset == kExpansion && q.size() >= 3 && q[1] == kPayout)
        return "pay out " + std::to_string(q[2]) + " x scaling";
    return {};
}

// The request alone decides how the reply is read, so both must come from the same exchange.
std::string changerReplyMeaning(std::span<const uint8_t> q, std::span<const uint8_t> r) {
    using namespace changercmd;
    switch (q[0] & 0x07) {
    case kSetup:
        return setupMeaning(r);
    case kTubeStatus:
        return tubeStatusMeaning(r);
    case kPoll:
        return changerPollMeaning(r);
    case kExpansion:
        if (q.size() < 2)
            return {};
        if (q[1] == kIdentification)
            return identificationMeaning(r);
        // A byte's position is its coin type: the reply 0, 2, 1 reads as "1: 2, 2: 1".
        if (q[1] == kPayoutStatus)
            return "paid out " + nonZero(r);
        if (q[1] == kPayoutValuePoll)
            return std::to_string(r[0]) + " x scaling paid so far";
        return {};
    default:
        return {};
    }
}

} // namespace ravlok::devices
