// Choosing coins for a value payout.
#include "devices/CoinChoice.h"

#include <gtest/gtest.h>

using ravlok::devices::chooseCoins;

namespace {

// Credits of the usual euro set in units of 0.05: 0.05 0.10 0.20 0.50 1.00 2.00.
constexpr std::array<int, 16> kUnit = {1, 2, 4, 10, 20, 40};

// Fills the lowest coin types and leaves the rest at 0. More than 16 counts would write past the
// array.
std::array<int, 16> stock(std::initializer_list<int> counts) {
    std::array<int, 16> a{};
    std::copy(counts.begin(), counts.end(), a.begin());
    return a;
}

// Taking the largest coin first is not enough: for 12 units with one 10 and three 4s, it would
// take the 10 and be left with 2 that no coin can pay, so the right answer is 4 + 4 + 4. If the
// exact sum cannot be made, the result is empty, unless upTo allows the highest sum below the
// target.
TEST(CoinChoice, LargestCoinsFirstYetAlwaysAddingUp) {
    const struct {
        const char* name;
        std::array<int, 16> have;
        int target;
        bool upTo;
        int total;
        std::array<int, 16> count;
    } cases[] = {
        {"plenty: fewest coins", stock({9, 9, 9, 9, 9, 9}), 67, false, 67,
         stock({1, 1, 1, 0, 1, 1})},
        {"0.60 from 0.50 x1 and 0.20 x3", stock({0, 0, 3, 1}), 12, false, 12, stock({0, 0, 3, 0})},
        {"a big coin short: smaller ones make up", stock({0, 5, 0, 0, 0, 1}), 50, false, 50,
         stock({0, 5, 0, 0, 0, 1})},
        {"exact impossible", stock({0, 0, 3, 1}), 13, false, 0, stock({})},
        {"exact impossible, up to: the most below", stock({0, 0, 3, 1}), 13, true, 12,
         stock({0, 0, 3, 0})},
        {"more than the tubes hold, up to", stock({1, 1}), 100, true, 3, stock({1, 1})},
        {"more than the tubes hold, exact", stock({1, 1}), 100, false, 0, stock({})},
        {"empty tubes", stock({}), 10, true, 0, stock({})},
        {"nothing asked", stock({5, 5}), 0, false, 0, stock({})},
    };
    for (const auto& c : cases) {
        const auto got = chooseCoins(kUnit, c.have, c.target, c.upTo);
        EXPECT_EQ(got.total, c.total) << c.name;
        EXPECT_EQ(got.count, c.count) << c.name;
        // The sum is worked out again from the counts, so a total that does not match the coins
        // chosen is noticed even where the expected total is right.
        int sum = 0;
        for (int t = 0; t < 16; ++t) {
            EXPECT_LE(got.count[t], c.have[t]) << c.name << " type " << t;
            sum += got.count[t] * kUnit[t];
        }
        EXPECT_EQ(sum, got.total) << c.name;
    }
}

// The target of 5 is more than the two coins of 1 unit can pay, so the choice runs short while 50
// worthless coins are at hand. It must stop at 2 and not add coins that bring the sum no nearer.
TEST(CoinChoice, TypesWithoutAValueAreNeverChosen) {
    std::array<int, 16> unit = kUnit;
    unit[6] = 0; // a token, or an unused type with coins in its tube
    std::array<int, 16> have{};
    have[6] = 50;
    have[0] = 2;
    const auto got = chooseCoins(unit, have, 5, true);
    EXPECT_EQ(got.total, 2);
    EXPECT_EQ(got.count[6], 0);
}

} // namespace
