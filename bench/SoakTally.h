#pragma once

#include "Ravlok32.h"

#include <array>
#include <string>
#include <vector>

namespace soak {

// What the simulated devices really did with the money, in cents, counted by the soak from the
// simulator's own state; the library's credit and statistics must come out the same.
struct Tally {
    long long insertedCents = 0; // coins accepted and bills credited (a returned bill taken off)
    long long paidCents = 0;     // coins paid out by value
    std::array<int, 16> coins{}; // accepted coins per type, changer and coin validator together
    std::array<int, 16> bills{}; // credited bills per type

    long long creditCents() const { return insertedCents - paidCents; }
};

// The differences between the tally and what the library reports; empty when they agree.
std::vector<std::string> compare(const Tally& expected, double credit, const TMDBStat& coinStat,
                                 const TMDBStat& billStat);

} // namespace soak
