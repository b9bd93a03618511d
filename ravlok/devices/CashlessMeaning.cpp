// The cashless readers' replies in words, for the trace.
#include "devices/CashlessPoll.h"
#include "devices/FrameMeaning.h"

namespace ravlok::devices {
namespace {

constexpr uint8_t kPoll = 2; // a reader's POLL is its address + 2

} // namespace

std::string cashlessRequestMeaning(std::span<const uint8_t>) {
    return {};
}

std::string cashlessReplyMeaning(std::span<const uint8_t> q, std::span<const uint8_t> r) {
    if ((q[0] & 0x07) == kPoll && q.size() == 1)
        return cashlessPollMeaning(r);
    return {};
}

} // namespace ravlok::devices
