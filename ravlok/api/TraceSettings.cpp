/*
 * Turns the trace size setting into an entry count within the ring's limits, and falls back to the
 * default when there is no plain number.
 */
#include "api/TraceSettings.h"

#include "api/PortMap.h"
#include "link/Trace.h"

#include <algorithm>
#include <cctype>

namespace ravlok::api {

size_t parseTraceCapacity(const std::string& value) {
    using link::TraceRing;
    // A sign, a space or a decimal point fails this test, so "-5" gives the default, not the
    // minimum.
    const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!digits)
        return TraceRing::kDefaultCapacity;
    // Count without overflow: anything longer than the limit's digits is above it.
    if (value.size() > 9)
        return TraceRing::kMaxCapacity;
    // At most nine digits get here, so stoul cannot throw.
    const size_t n = std::stoul(value);
    return std::clamp(n, TraceRing::kMinCapacity, TraceRing::kMaxCapacity);
}

size_t traceCapacitySetting() {
    std::string value;
    if (!readIniValue(portMapPath(), "Trace", "Entries", value))
        return link::TraceRing::kDefaultCapacity;
    return parseTraceCapacity(value);
}

} // namespace ravlok::api
