// The cashless part of the Ledger: statistics per reader, apart from the credit.
#include "devices/Ledger.h"

namespace ravlok::devices {

// Callers treat null as "ignore this report", so an unknown reader number changes nothing. The
// pointer leads into guarded data and must not be used after the lock is released.
Ledger::CashlessStat* Ledger::cashless(int reader) {
    if (reader < 0 || reader > 1)
        return nullptr;
    return &m_cashless[reader];
}

void Ledger::cashlessVend(int reader, Money amount, bool token) {
    std::lock_guard lock(m_mutex);
    if (CashlessStat* s = cashless(reader)) {
        // Token vends count here too: one vend of 1.50 and one by token give 2 vends, 1 token vend
        // and a total of 1.50.
        ++s->vends;
        if (token)
            ++s->tokenVends; // a token is no amount: it adds nothing to the total
        else
            s->vendTotal += amount;
    }
}

void Ledger::cashlessDenied(int reader) {
    std::lock_guard lock(m_mutex);
    if (CashlessStat* s = cashless(reader))
        ++s->denied;
}

void Ledger::cashlessFailed(int reader) {
    std::lock_guard lock(m_mutex);
    if (CashlessStat* s = cashless(reader))
        ++s->failed;
}

void Ledger::cashlessCashSale(int reader, Money amount) {
    std::lock_guard lock(m_mutex);
    if (CashlessStat* s = cashless(reader)) {
        ++s->cashSales;
        s->cashTotal += amount;
    }
}

void Ledger::cashlessRevalued(int reader, Money amount) {
    std::lock_guard lock(m_mutex);
    if (CashlessStat* s = cashless(reader)) {
        ++s->revalues;
        s->revalueTotal += amount;
    }
}

void Ledger::cashlessRefundError(int reader) {
    // Only the error is counted; the revalue count and total stay as they were.
    std::lock_guard lock(m_mutex);
    if (CashlessStat* s = cashless(reader))
        ++s->refundErrors;
}

TCashlessStat Ledger::cashlessStat(int reader) const {
    std::lock_guard lock(m_mutex);
    TCashlessStat r{};
    // Checks the range itself because cashless() is not const and cannot be called from here. An
    // unknown reader gets a record of zeros.
    if (reader < 0 || reader > 1)
        return r;
    const CashlessStat& s = m_cashless[reader];
    r.Vends = s.vends;
    // The sums stay whole numbers in the ledger; only this copy is rounded to float.
    r.VendTotal = static_cast<float>(s.vendTotal.toCurrency());
    r.TokenVends = s.tokenVends;
    r.Denied = s.denied;
    r.Failed = s.failed;
    r.CashSales = s.cashSales;
    r.CashTotal = static_cast<float>(s.cashTotal.toCurrency());
    r.Revalues = s.revalues;
    r.RevalueTotal = static_cast<float>(s.revalueTotal.toCurrency());
    r.RefundErrors = s.refundErrors;
    return r;
}

void Ledger::clearCashlessStat(int reader) {
    std::lock_guard lock(m_mutex);
    // Everything goes back to zero, unlike clearCounts(), which keeps the unit values.
    if (CashlessStat* s = cashless(reader))
        *s = CashlessStat{};
}

} // namespace ravlok::devices
