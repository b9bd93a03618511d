/*
 * Plays coin, bill and payout events into a ledger and compares the credit and statistics that
 * result. Each table row brings its own function and gets a fresh Ledger, so no row depends on
 * another. The second test follows one ledger through a clear, to show which values go and which
 * stay.
 */
#include "devices/Ledger.h"

#include <functional>
#include <gtest/gtest.h>

using ravlok::devices::Ledger;

namespace {

// The expected columns look only at bill type 3 and coin type 2, so the events use those types
// wherever a count matters.
struct LedgerCase {
    const char* name;
    std::function<void(Ledger&)> events;
    double credit;
    int billCount3; // bills of type 3 in the statistics
    double billTotal3;
    int coinCount2;
};

TEST(Ledger, CreditAndStatisticsTable) {
    const LedgerCase cases[] = {
        {"coins count when accepted",
         [](Ledger& l) {
             l.coinAccepted(2, 0.5);
             l.coinAccepted(2, 0.5);
             l.coinRejected();
         },
         1.0, 0, 0, 2},
        {"bill counts at escrow, not again at the stacker",
         [](Ledger& l) {
             // The 5 is credited here, so stacking the same bill must add nothing; otherwise the
             // credit would end at 10.
             l.billEscrowed(3, 5);
             l.billStacked(3, 5);
         },
         5, 1, 5, 0},
        {"the same escrow reported twice counts once",
         [](Ledger& l) {
             // The second report is about the bill already held, so credit stays at 5 and the
             // count at 1.
             l.billEscrowed(3, 5);
             l.billEscrowed(3, 5);
             l.billStacked(3, 5);
         },
         5, 1, 5, 0},
        {"without escrow the bill counts at the stacker", [](Ledger& l) { l.billStacked(3, 10); },
         10, 1, 10, 0},
        {"a returned escrow bill takes its value off",
         [](Ledger& l) {
             // Credit runs 1, 6, then 1 again. The return also takes the bill out of the
             // statistics, hence a count of 0.
             l.coinAccepted(2, 1);
             l.billEscrowed(3, 5);
             l.billReturned();
         },
         1, 0, 0, 1},
        {"a return without escrow changes nothing",
         [](Ledger& l) {
             // This bill is already in the stacker, so the return finds nothing in escrow to take
             // off.
             l.billStacked(3, 5);
             l.billReturned();
         },
         5, 1, 5, 0},
        {"payout takes off what it paid",
         [](Ledger& l) {
             l.coinAccepted(2, 2);
             l.valuePaidOut(0.5);
         },
         1.5, 0, 0, 1},
        {"payout never below 0",
         [](Ledger& l) {
             // 1 less 3 would be -2; the credit stops at 0 instead.
             l.coinAccepted(2, 1);
             l.valuePaidOut(3);
         },
         0, 0, 0, 1},
        {"credit cleared while a bill waits in escrow, then returned",
         [](Ledger& l) {
             // Clearing takes the credit from 5 to 0, and the later return must not push it to -5,
             // though it still removes the bill from the count.
             l.billEscrowed(3, 5);
             l.clearCredit();
             l.billReturned();
         },
         0, 0, 0, 0},
        {"unknown coin type credits without a statistics row",
         [](Ledger& l) { l.coinAccepted(16, 1); }, 1, 0, 0, 0},
        {"a coin of no value is not credited", [](Ledger& l) { l.coinAccepted(2, 0); }, 0, 0, 0, 0},
    };
    for (const LedgerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Ledger l;
        c.events(l);
        EXPECT_DOUBLE_EQ(l.credit(), c.credit);
        const TMDBStat bills = l.billStat();
        EXPECT_EQ(bills.Count[3], c.billCount3);
        EXPECT_FLOAT_EQ(bills.TotalValue[3], static_cast<float>(c.billTotal3));
        EXPECT_EQ(l.coinStat().Count[2], c.coinCount2);
    }
}

TEST(Ledger, StatisticsRecordAndClear) {
    Ledger l;
    // Type 5 gets its unit value ahead of any coin. Type 1 is given none, so its 0.1 below has to
    // come from the accepted coins.
    l.setCoinUnitValue(5, 2.0);
    l.coinAccepted(1, 0.1);
    l.coinAccepted(1, 0.1);
    l.coinAccepted(5, 2.0);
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
    // coins is a copy taken before the clear, so it has to be fetched again.
    coins = l.coinStat();
    EXPECT_EQ(coins.Count[1], 0);
    EXPECT_FLOAT_EQ(coins.TotalValue[5], 0.0f);
    EXPECT_EQ(coins.Rejects, 0);
    EXPECT_FLOAT_EQ(coins.UnitValue[5], 2.0f); // what a coin is worth stays known
    EXPECT_EQ(l.billStat().Rejects, 1);        // the bill statistics are apart
    EXPECT_DOUBLE_EQ(l.credit(), 2.2);         // and so is the credit
}

} // namespace
