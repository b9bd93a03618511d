#pragma once

#include "Ravlok32.h"
#include "devices/Money.h"

#include <mutex>
#include <optional>

namespace ravlok::devices {

// The credit and the coin and bill statistics the library keeps, in whole Money units.
// The sessions report events here; the library reads it for GetMDBCredit and the statistics.
//
// Rules: a coin counts when it is accepted (reached a tube or the cash box); a bill counts once,
// at escrow or, when it was not held in escrow, at the stacker; a returned escrow bill takes its
// value off again; a payout takes off what it paid. The credit never goes below 0.
// Safe to use from two threads: reading the credit must not wait for the bus, which a payout
// holds for seconds.
class Ledger {
public:
    Money credit() const;
    void clearCredit();

    void coinAccepted(int type, Money value);
    void coinRejected();
    // The value of one coin or bill of a type, from the device's setup, for the statistics.
    void setCoinUnitValue(int type, Money value);
    void setBillUnitValue(int type, Money value);

    void billEscrowed(int type, Money value); // a second report of the same escrow is ignored
    void billStacked(int type, Money value);
    void billReturned(); // the bill held in escrow went back to the customer
    void billRejected();
    bool hasEscrowedBill() const;

    // What came off the credit: no more than it held.
    Money valuePaidOut(Money amount);
    // Part of a payout taken off before turned out not paid: back, no more than came off.
    void valuePaidBack(Money amount);

    // Cashless readers (0 for 0x10, 1 for 0x60): their vends and sales have statistics of their
    // own and never touch the credit, which is coins and bills.
    void cashlessVend(int reader, Money amount, bool token);
    void cashlessDenied(int reader);
    void cashlessFailed(int reader);
    void cashlessCashSale(int reader, Money amount);
    void cashlessRevalued(int reader, Money amount);
    void cashlessRefundError(int reader);
    TCashlessStat cashlessStat(int reader) const;
    void clearCashlessStat(int reader);

    TMDBStat coinStat() const;
    TMDBStat billStat() const;
    void clearCoinStat();
    void clearBillStat();

private:
    struct Stat {
        Money unit[16] = {};
        int count[16] = {};
        Money total[16] = {};
        int rejects = 0;
    };
    struct CashlessStat {
        int vends = 0;
        Money vendTotal;
        int tokenVends = 0;
        int denied = 0;
        int failed = 0;
        int cashSales = 0;
        Money cashTotal;
        int revalues = 0;
        Money revalueTotal;
        int refundErrors = 0;
    };
    struct Escrow {
        int type;
        Money value;
    };

    static bool valid(int type) { return type >= 0 && type < 16; }
    static void count(Stat& s, int type, Money value, int n);
    static void clearCounts(Stat& s);
    static TMDBStat toRecord(const Stat& s);
    void addCredit(Money amount);

    mutable std::mutex m_mutex;
    Money m_credit;
    Stat m_coins;
    Stat m_bills;
    std::optional<Escrow> m_escrow;
    CashlessStat m_cashless[2];
    // The reader's statistics, or null for a number that names none. Hold m_mutex.
    CashlessStat* cashless(int reader);
};

} // namespace ravlok::devices
