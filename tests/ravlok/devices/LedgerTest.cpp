/*
 * Plays cash events on a Ledger and checks the credit and the separate coin and bill statistics
 * that come of them. Each table row starts with a fresh ledger, so the order of calls within a row
 * is what decides the result, above all for bills: what a stacker report or a return does depends
 * on whether a bill is waiting in escrow. The later tests cover clearing, exact sums and the
 * conversion of Money from units and decimals.
 */
#include "devices/Ledger.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using ravlok::devices::Ledger;
using ravlok::devices::Money;

namespace {

Money m(double amount) {
    return Money::fromCurrency(amount);
}

struct LedgerCase {
    const char* name;
    std::function<void(Ledger&)> events;
    // Expected credit after the last event, in currency and not in Money units.
    double credit;
    int billCount3; // bills of type 3 in the statistics
    double billTotal3;
    int coinCount2;
};

TEST(Ledger, CreditAndStatisticsTable) {
    const LedgerCase cases[] = {
        {"coins count when accepted",
         [](Ledger& l) {
             // 0.5 + 0.5 gives a credit of 1.0 and a count of 2; the reject changes neither.
             l.coinAccepted(2, m(0.5));
             l.coinAccepted(2, m(0.5));
             l.coinRejected();
         },
         1.0, 0, 0, 2},
        {"bill counts at escrow, not again at the stacker",
         [](Ledger& l) {
             // The bill is credited here already, so the stacker report must leave the credit at 5
             // and not make it 10.
             l.billEscrowed(3, m(5));
             l.billStacked(3, m(5));
         },
         5, 1, 5, 0},
        {"the same escrow reported twice counts once",
         [](Ledger& l) {
             l.billEscrowed(3, m(5));
             l.billEscrowed(3, m(5));
             l.billStacked(3, m(5));
         },
         5, 1, 5, 0},
        {"without escrow the bill counts at the stacker",
         [](Ledger& l) { l.billStacked(3, m(10)); }, 10, 1, 10, 0},
        {"a returned escrow bill takes its value off",
         [](Ledger& l) {
             // 1 + 5 - 5 leaves 1. The return also takes the bill out of the statistics, while the
             // coin stays counted.
             l.coinAccepted(2, m(1));
             l.billEscrowed(3, m(5));
             l.billReturned();
         },
         1, 0, 0, 1},
        {"a return without escrow changes nothing",
         [](Ledger& l) {
             // A stacked bill no longer waits in escrow, so the return finds nothing to take back.
             l.billStacked(3, m(5));
             l.billReturned();
         },
         5, 1, 5, 0},
        {"payout takes off what it paid",
         [](Ledger& l) {
             l.coinAccepted(2, m(2));
             l.valuePaidOut(m(0.5));
         },
         1.5, 0, 0, 1},
        {"payout never below 0",
         [](Ledger& l) {
             // 1 - 3 would be -2; the credit stops at 0.
             l.coinAccepted(2, m(1));
             l.valuePaidOut(m(3));
         },
         0, 0, 0, 1},
        {"credit cleared while a bill waits in escrow, then returned",
         [](Ledger& l) {
             // Clearing already took the 5 away, so the return must not take it off a second time.
             // It still takes the bill out of the statistics.
             l.billEscrowed(3, m(5));
             l.clearCredit();
             l.billReturned();
         },
         0, 0, 0, 0},
        {"unknown coin type credits without a statistics row",
         [](Ledger& l) { l.coinAccepted(16, m(1)); }, 1, 0, 0, 0},
        {"a coin of no value is not credited", [](Ledger& l) { l.coinAccepted(2, m(0)); }, 0, 0, 0,
         0},
    };
    for (const LedgerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ledger l;
        c.events(l);
        EXPECT_EQ(l.credit(), m(c.credit));
        const TMDBStat bills = l.billStat();
        EXPECT_EQ(bills.Count[3], c.billCount3);
        EXPECT_FLOAT_EQ(bills.TotalValue[3], static_cast<float>(c.billTotal3));
        EXPECT_EQ(l.coinStat().Count[2], c.coinCount2);
    }
}

TEST(Ledger, StatisticsRecordAndClear) {
    Ledger l;
    // Type 5 is given its value ahead of its first coin. Type 1 is not, so the 0.1 expected for it
    // below comes from the coins themselves.
    l.setCoinUnitValue(5, m(2.0));
    l.coinAccepted(1, m(0.1));
    l.coinAccepted(1, m(0.1));
    l.coinAccepted(5, m(2.0));
    l.coinRejected();
    l.billRejected();
    TMDBStat coins = l.coinStat();
    EXPECT_FLOAT_EQ(coins.UnitValue[1], 0.1f);
    EXPECT_EQ(coins.Count[1], 2);
    EXPECT_FLOAT_EQ(coins.TotalValue[1], 0.2f);
    EXPECT_EQ(coins.Count[5], 1);
    EXPECT_EQ(coins.Rejects, 1);
    EXPECT_EQ(l.billStat().Rejects, 1);

    l.clearCoinStat();
    coins = l.coinStat();
    EXPECT_EQ(coins.Count[1], 0);
    EXPECT_FLOAT_EQ(coins.TotalValue[5], 0.0f);
    EXPECT_EQ(coins.Rejects, 0);
    EXPECT_FLOAT_EQ(coins.UnitValue[5], 2.0f); // what a coin is worth stays known
    EXPECT_EQ(l.billStat().Rejects, 1);        // the bill statistics are apart
    EXPECT_EQ(l.credit(), m(2.2));             // and so is the credit
}

// Money is counted in whole numbers: the sums a till makes every day come out exact, where
// floating point left 5.55e-17 of credit (still "more than 0") or 0.9999999999999999.
TEST(Ledger, SumsOfCoinsAreExact) {
    const Money tenCents = Money::of(2 * 5, 2); // credit byte 2, scaling factor 5, 2 decimals
    Ledger l;
    for (int i = 0; i < 3; ++i)
        l.coinAccepted(1, tenCents);
    l.valuePaidOut(m(0.30));
    // Compared for equality, not within a tolerance: three coins of 0.10 less 0.30 must leave
    // nothing at all.
    EXPECT_EQ(l.credit(), Money());
    EXPECT_EQ(l.credit().toCurrency(), 0.0);

    for (int i = 0; i < 10; ++i)
        l.coinAccepted(1, tenCents);
    EXPECT_EQ(l.credit().toCurrency(), 1.0);
    // 3 + 10 = 13 coins of 0.10: the payout lowered the credit but not the statistics.
    EXPECT_EQ(l.coinStat().TotalValue[1], 1.3f);
}

TEST(Money, UnitsAndDecimalsTable) {
    struct Case {
        long long units;
        int decimals;
        double currency;
    };
    // The value is units / 10^decimals: 5 with 2 decimals is 0.05. A seventh decimal is cut off,
    // not rounded, so 1234567 with 7 gives 0.123456, and a negative number of decimals counts as
    // 0.
    const Case cases[] = {{5, 2, 0.05},       {200, 2, 2.0},          {1, 0, 1.0}, {7, 3, 0.007},
                          {123, 6, 0.000123}, {1234567, 7, 0.123456}, {3, -1, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(Money::of(c.units, c.decimals), m(c.currency));
        EXPECT_EQ(Money::of(c.units, c.decimals).toCurrency(), c.currency);
    }
    EXPECT_EQ(m(0.1) + m(0.2), m(0.3));
    // NaN becomes a zero amount, so it cannot spread through later sums.
    EXPECT_EQ(Money::fromCurrency(std::numeric_limits<double>::quiet_NaN()), Money());
}

} // namespace
