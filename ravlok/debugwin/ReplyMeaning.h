#pragma once

#include "link/Trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ravlok::debugwin {

// What a request or its reply means, in words, for the trace ("tube jam", "bill 1 to escrow").
// It reads the decode tables of the device sessions (devices/FrameMeaning.h), so the trace says
// what the windows say.
class ReplyMeaning {
public:
    // Entries oldest first, in wire order. The meaning of the entry, or empty.
    std::string next(const link::TraceEntry& entry);
    void reset() { m_request.clear(); }

private:
    std::vector<uint8_t> m_request; // the last request: address byte and data, without the CHK
};

} // namespace ravlok::debugwin
