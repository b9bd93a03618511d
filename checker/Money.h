#pragma once

#include <cstdint>
#include <string>

namespace velt::mdbcheck {

// A money value from a record (float, currency units) in whole smallest units of the device's
// decimals: 0.2f with 2 decimals is 20.
int64_t toUnits(double value, int decimals);
// Whole units as text with the decimals: 20 with 2 decimals is "0.20".
std::string unitsText(int64_t units, int decimals);

} // namespace velt::mdbcheck
