#pragma once

#include "link/Trace.h"

#include <optional>
#include <span>
#include <vector>

namespace ravlok::debugwin {

// The link records a transaction as two entries: everything the master sent (the block, then
// the ACK, RET or NAK it answered the reply with) and everything the peripheral sent (a reply,
// and after a RET the reply once more). On the wire these words alternate. This puts them back in
// wire order, so that the table and a capture file show request, reply, ACK as they happened:
// a capture tool would read a block with the ACK stuck to its end as a malformed command.
class WireOrder {
public:
    // Entries oldest first. The master's answer words wait for the reply entry they follow,
    // which may come with the next call.
    std::vector<link::TraceEntry> feed(std::vector<link::TraceEntry> entries);
    // The master's answer words still waiting for a reply, at the end of a trace.
    std::vector<link::TraceEntry> finish();
    void reset() { m_pending.reset(); }

private:
    void flush(std::vector<link::TraceEntry>& out);
    void interleave(link::TraceEntry&& reply, std::vector<link::TraceEntry>& out);

    struct Pending {
        std::vector<link::Word> controls;
        link::TraceEntry request; // text and time for the answer rows
    };
    std::optional<Pending> m_pending;
};

// How many of a master entry's words are the block itself (address byte to CHK), when ACK, RET
// or NAK words follow it; the whole length when it is not a block followed by those.
size_t blockLength(std::span<const link::Word> masterWords);

// A peripheral entry's words cut into replies, each ending at a word with the mode bit; a tail
// without one (a reply cut off) is a part of its own.
std::vector<std::vector<link::Word>> splitReplies(std::span<const link::Word> words);

} // namespace ravlok::debugwin
