/*
 * Converts scaled integers and floating-point amounts to whole millionths and back to double.
 * Money::of() stays in integers throughout.
 */
#include "devices/Money.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravlok::devices {
namespace {

constexpr int64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr double kMicrosPerUnit = 1e6;

} // namespace

Money Money::of(long long units, int decimals) {
    if (decimals <= 0)
        return Money(units * kPowers[kDecimals]);
    // 25 units at 2 decimals become 25 * 10^4 = 250000 micros, or 0.25.
    if (decimals <= kDecimals)
        return Money(units * kPowers[kDecimals - decimals]);
    for (int d = kDecimals; d < decimals && units != 0; ++d)
        units /= 10;
    return Money(units);
}

Money Money::fromCurrency(double amount) {
    // NaN must go first: std::clamp cannot bound it, and casting it to an integer is undefined.
    if (!std::isfinite(amount))
        return Money();
    const double micros = std::round(amount * kMicrosPerUnit);
    // Far beyond any till: clamp instead of overflowing.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
    return Money(static_cast<int64_t>(std::clamp(micros, -kLimit, kLimit)));
}

double Money::toCurrency() const {
    return static_cast<double>(m_micros) / kMicrosPerUnit;
}

} // namespace ravlok::devices
