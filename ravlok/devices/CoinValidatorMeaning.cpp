// The coin validator's commands and replies in words, for the trace.
#include "devices/Bytes.h"
#include "devices/CoinValidatorPoll.h"
#include "devices/CoinValidatorSetup.h"
#include "devices/FrameMeaning.h"

#include <cstdio>

namespace ravlok::devices {
namespace {

constexpr uint8_t kSetup = 1;
constexpr uint8_t kPoll = 3;
constexpr uint8_t kCoinType = 4;
constexpr uint8_t kExpansion = 7;
constexpr uint8_t kIdentification = 0x10;

std::string setupMeaning(std::span<const uint8_t> r) {
    const auto s = parseTevoSetup(r);
    if (!s)
        return "SETUP too short (" + std::to_string(r.size()) + " bytes)";
    char country[8];
    // Hex printing shows the packed digits as they were sent: 0x0049 appears as 0049.
    std::snprintf(country, sizeof country, "%04X", s->country);
    std::string credits;
    for (size_t t = 0; t < s->credit.size(); ++t) {
        // Types with no credit are left out, so each entry carries its type number: "0: 1, 3: 10".
        if (s->credit[t] == 0)
            continue;
        if (!credits.empty())
            credits += ", ";
        credits += std::to_string(t) + ": " + std::to_string(s->credit[t]);
    }
    return "level " + std::to_string(s->level) + ", country " + country + ", scaling " +
           std::to_string(s->scaling) + ", " + std::to_string(s->decimals) + " decimals, " +
           std::to_string(s->slots) + " slots, cash box slot " + std::to_string(s->cashBox) +
           ", credits " + (credits.empty() ? "none" : credits);
}

} // namespace

std::string tevoRequestMeaning(std::span<const uint8_t> q) {
    // The low three bits of the first byte hold the command and the rest the device address, so
    // 0x0C masks to 4. The size check covers the two mask bytes that word() reads; q must not be
    // empty.
    if ((q[0] & 0x07) == kCoinType && q.size() >= 3)
        return "accept " + typeList(word(q, 1));
    return {};
}

std::string tevoReplyMeaning(std::span<const uint8_t> q, std::span<const uint8_t> r) {
    // A reply does not name its command, so the request decides how it is read.
    switch (q[0] & 0x07) {
    case kSetup:
        return setupMeaning(r);
    case kPoll:
        return tevoPollMeaning(r);
    case kExpansion:
        // The last read below is at 4 + 2n, so kMinLength has to cover 5 + 2n bytes. A shorter
        // reply, or another sub-command, gets an empty text.
        if (q.size() >= 2 && q[1] == kIdentification && r.size() >= TevoIdentity::kMinLength) {
            constexpr size_t n = TevoIdentity::kTextLength;
            return fieldText(r.subspan(0, 3)) + ", " + fieldText(r.subspan(3, n)) + ", model " +
                   fieldText(r.subspan(3 + n, n)) + ", version " +
                   bcdVersion(r[3 + 2 * n], r[4 + 2 * n]);
        }
        return {};
    default:
        return {};
    }
}

} // namespace ravlok::devices
