// The change giver's commands and replies in words, for the trace.
#include "devices/ChangerCommands.h"
#include "devices/ChangerPoll.h"
#include "devices/FrameMeaning.h"

#include <cstdio>

namespace ravlok::devices {
namespace {

constexpr uint8_t kPoll = 3;

std::string bcd4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// "0: 14, 1: 12, 3: 8" for the types with a non-zero count.
std::string countsByType(std::span<const uint8_t> counts) {
    std::string out;
    for (size_t t = 0; t < counts.size() && t < 16; ++t) {
        if (counts[t] == 0)
            continue;
        if (!out.empty())
            out += ", ";
        out += std::to_string(t) + ": " + std::to_string(counts[t]);
    }
    return out.empty() ? "none" : out;
}

std::string setupMeaning(std::span<const uint8_t> r) {
    if (r.size() < 7)
        return "SETUP too short (" + std::to_string(r.size()) + " bytes)";
    return "level " + std::to_string(r[0]) + ", country " + bcd4(word16(r, 1)) + ", scaling " +
           std::to_string(r[3]) + ", " + std::to_string(r[4]) + " decimals, tubes for " +
           typeList(word16(r, 5)) + ", credits " + countsByType(r.subspan(7));
}

std::string tubeStatusMeaning(std::span<const uint8_t> r) {
    if (r.size() < 2)
        return "TUBE STATUS too short (" + std::to_string(r.size()) + " bytes)";
    const uint16_t full = word16(r, 0);
    return "coins in tubes " + countsByType(r.subspan(2)) + "; full " +
           (full ? typeList(full) : std::string("none"));
}

std::string identificationMeaning(std::span<const uint8_t> r) {
    if (r.size() < 29)
        return {};
    return printable(r.subspan(0, 3)) + ", serial " + printable(r.subspan(3, 12)) + ", model " +
           printable(r.subspan(15, 12)) + ", version " + bcdVersion(r[27], r[28]);
}

} // namespace

std::string changerRequestMeaning(std::span<const uint8_t> q) {
    using namespace changercmd;
    const uint8_t offset = q[0] & 0x07;
    if (offset == kCoinType && q.size() >= 5)
        return "accept " + typeList(word16(q, 1)) + "; dispense by hand " + typeList(word16(q, 3));
    if (offset == kDispense && q.size() >= 2)
        return std::to_string(q[1] >> 4) + " x coin " + std::to_string(q[1] & 0x0F);
    if (offset == kExpansion && q.size() >= 3 && q[1] == kPayout)
        return "pay out " + std::to_string(q[2]) + " x scaling";
    return {};
}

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
        if (q[1] == kPayoutStatus)
            return "paid out " + countsByType(r);
        if (q[1] == kPayoutValuePoll)
            return std::to_string(r[0]) + " x scaling paid so far";
        return {};
    default:
        return {};
    }
}

} // namespace ravlok::devices
