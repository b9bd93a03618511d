#pragma once

#include "debugwin/ReplyMeaning.h"
#include "link/Trace.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ravlok::debugwin {

using link::TraceEntry;

// "M->P", "P->M", "reset", "note".
const char* directionText(TraceEntry::Direction direction);

// The wall clock in local time: "20:14:34.123" for the table, ISO 8601 with milliseconds and the
// zone's offset for the text export: "2026-12-16T20:14:34.123+01:00".
std::string clockTimeText(uint64_t wallUs);
std::string isoTimeText(uint64_t wallUs);

// The time since the entry before, in milliseconds: "+100.250" ("" for the first entry).
std::string deltaText(std::optional<int64_t> deltaUs);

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

// An entry with what the trace adds to it: whose it is, what it means, how long after the one
// before it came.
struct TraceRow {
    TraceEntry entry;
    std::optional<uint8_t> address;
    std::string meaning;
    std::optional<int64_t> deltaUs; // none for the first entry
    bool idle = false;              // a POLL answered by a bare ACK, or that ACK
};

// Turns entries (oldest first, in wire order) into rows; keeps what it needs of the ones before.
class TraceAnnotator {
public:
    TraceRow next(TraceEntry entry);
    // The same without a copy of the entry: fills all of row but row.entry.
    void annotate(const TraceEntry& entry, TraceRow& row);
    void reset();

private:
    AddressTracker m_addresses;
    ReplyMeaning m_meanings;
    std::optional<uint64_t> m_lastUs;
};

// One line of the text export: time, delta, direction, address, command, words, outcome, meaning.
std::string traceLine(const TraceRow& row);
// The line of entry with what row adds to it (row.entry is not looked at).
std::string traceLine(const TraceEntry& entry, const TraceRow& row);
// The same line appended to out, without its line end.
void appendTraceLine(std::string& out, const TraceEntry& entry, const TraceRow& row);

} // namespace ravlok::debugwin
