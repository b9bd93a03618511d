#pragma once

#include "Ravlok32.h"

#include <mutex>
#include <optional>

namespace ravlok::devices {

// The credit and the coin and bill statistics the library keeps. Amounts are in currency units.
// The sessions report events here; the library reads it for GetMDBCredit and the statistics.
//
// Rules: a coin counts when it is accepted (reached a tube or the cash box); a bill counts once,
// at escrow or, when it was not held in escrow, at the stacker; a returned escrow bill takes its
// value off again; a payout takes off what it paid. The credit never goes below 0.
// Safe to use from two threads: reading the credit must not wait for the bus, which a payout
// holds for seconds.
class Ledger {
public:
    double credit() const;
    void clearCredit();

    void coinAccepted(int type, double value);
    void coinRejected();
    // The value of one coin or bill of a type, from the device's setup, for the statistics.
    void setCoinUnitValue(int type, double value);
    void setBillUnitValue(int type, double value);

    void billEscrowed(int type, double value); // a second report of the same escrow is ignored
    void billStacked(int type, double value);
    void billReturned(); // the bill held in escrow went back to the customer
    void billRejected();
    bool hasEscrowedBill() const;

    void valuePaidOut(double amount);

    TMDBStat coinStat() const;
    TMDBStat billStat() const;
    void clearCoinStat();
    void clearBillStat();

private:
    struct Stat {
        double unit[16] = {};
        int count[16] = {};
        double total[16] = {};
        int rejects = 0;
    };
    struct Escrow {
        int type;
        double value;
    };

    static bool valid(int type) { return type >= 0 && type < 16; }
    static void count(Stat& s, int type, double value, int n);
    static void clearCounts(Stat& s);
    static TMDBStat toRecord(const Stat& s);
    void addCredit(double amount);

    mutable std::mutex m_mutex;
    double m_credit = 0;
    Stat m_coins;
    Stat m_bills;
    std::optional<Escrow> m_escrow;
};

} // namespace ravlok::devices
