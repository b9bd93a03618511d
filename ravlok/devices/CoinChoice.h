#pragma once

#include <array>

namespace ravlok::devices {

// Coins to pay out of the tubes. Values are in units of the changer's scaling factor.
struct CoinChoice {
    int total = 0;               // units the chosen coins make
    std::array<int, 16> count{}; // coins of each type
};

// Chooses coins for `target` units from what the tubes hold, largest coins first, yet only in a
// way that still adds up: 0.60 from 0.50 x 1 and 0.20 x 3 is three coins of 0.20. With upTo the
// choice makes the most it can up to the target; without, exactly the target or nothing
// (total 0). Types with a unit of 0 or less are never chosen.
CoinChoice chooseCoins(const std::array<int, 16>& unit, const std::array<int, 16>& available,
                       int target, bool upTo);

} // namespace ravlok::devices
