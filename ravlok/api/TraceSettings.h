#pragma once

#include <cstddef>
#include <string>

namespace ravlok::api {

// How many entries the bus trace keeps: "Entries" in section [Trace] of Ravlok32.ini, read each
// time the bus opens. A missing or unreadable value keeps the default; a number outside the
// limits is taken to the nearest limit.
size_t traceCapacitySetting();
// The value of the entry as written ("250000"); the default for a value that is no number.
size_t parseTraceCapacity(const std::string& value);

} // namespace ravlok::api
