#pragma once

#include "link/Trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ravlok::debugwin {

// What a device's POLL reply means, in words, for the trace ("tube jam"). It reads the same tables
// as the device sessions, so the trace says what the windows say.
class ReplyMeaning {
public:
    // Entries oldest first, in wire order. The meaning of a reply entry, or empty.
    std::string next(const link::TraceEntry& entry);
    void reset() { m_request.clear(); }

private:
    std::vector<uint8_t> m_request; // the last request: address byte and data, without the CHK
};

} // namespace ravlok::debugwin
