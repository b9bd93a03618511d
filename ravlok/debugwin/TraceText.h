#pragma once

#include "link/Trace.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ravlok::debugwin {

using link::TraceEntry;

// "M->P", "P->M", "reset", "note".
const char* directionText(TraceEntry::Direction direction);

// Milliseconds since base with three decimals: "12.345". An entry stamped before base (clocks of
// two threads) shows a minus sign rather than wrapping round.
std::string relativeTimeText(uint64_t timeUs, uint64_t baseUs);

// The 9-bit words in hex, three digits each, the mode bit included: "10B 00B".
std::string wordsText(std::span<const link::Word> words);

// "08", or empty when there is no address.
std::string addressText(std::optional<uint8_t> address);

// Works out which peripheral each entry belongs to. A request names its address in the address
// byte; a reply, and the master's ACK/RET/NAK, carry none and belong to the request before them.
class AddressTracker {
public:
    std::optional<uint8_t> next(const TraceEntry& entry);
    void reset() { m_last.reset(); }

private:
    std::optional<uint8_t> m_last;
};

// One line of the text export: time, direction, address, command, words, outcome.
std::string traceLine(const TraceEntry& entry, uint64_t baseUs, std::optional<uint8_t> address);

} // namespace ravlok::debugwin
