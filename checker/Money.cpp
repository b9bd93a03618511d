/*
 * Converts money between a floating value and whole smallest units, and prints those units as
 * decimal text, with both directions taking their power of ten from one clamped scale.
 */
#include "checker/Money.h"

#include <cmath>
#include <cstdlib>

namespace velt::mdbcheck {

namespace {
// Devices say 0 to a few decimals; anything beyond 9 is nonsense and would overflow.
int64_t scale(int decimals) {
    decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    int64_t s = 1;
    for (int i = 0; i < decimals; ++i)
        s *= 10;
    return s;
}
} // namespace

int64_t toUnits(double value, int decimals) {
    return static_cast<int64_t>(std::llround(value * static_cast<double>(scale(decimals))));
}

std::string unitsText(int64_t units, int decimals) {
    decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    const int64_t s = scale(decimals);
    const int64_t whole = std::llabs(units) / s;
    std::string frac = std::to_string(std::llabs(units) % s);
    // Leading zeros are lost in the remainder and put back here: 5 units with 2 decimals give "5",
    // padded to ".05".
    if (decimals > 0)
        frac = "." + std::string(static_cast<size_t>(decimals) - frac.size(), '0') + frac;
    else
        frac.clear();
    return (units < 0 ? "-" : "") + std::to_string(whole) + frac;
}

} // namespace velt::mdbcheck
