/*
 * Keeps the credit and the coin and bill counts behind one mutex. The public methods take the lock
 * and leave the work to private helpers that take none, because locking a std::mutex twice on one
 * thread is undefined. A bill passes through m_escrow: billEscrowed() books it and fills the slot,
 * then billStacked() empties the slot or billReturned() also reverses the booking.
 */
#include "devices/Ledger.h"

#include <algorithm>
#include <iterator>

namespace ravlok::devices {

Money Ledger::credit() const {
    std::lock_guard lock(m_mutex);
    return m_credit;
}

void Ledger::clearCredit() {
    std::lock_guard lock(m_mutex);
    m_credit = Money();
}

bool Ledger::hasEscrowedBill() const {
    std::lock_guard lock(m_mutex);
    return m_escrow.has_value();
}

TMDBStat Ledger::coinStat() const {
    std::lock_guard lock(m_mutex);
    return toRecord(m_coins);
}

TMDBStat Ledger::billStat() const {
    std::lock_guard lock(m_mutex);
    return toRecord(m_bills);
}

void Ledger::clearCoinStat() {
    std::lock_guard lock(m_mutex);
    clearCounts(m_coins);
}

void Ledger::clearBillStat() {
    std::lock_guard lock(m_mutex);
    clearCounts(m_bills);
}

void Ledger::addCredit(Money amount) {
    m_credit = std::max(Money(), m_credit + amount);
}

void Ledger::count(Stat& s, int type, Money value, int n) {
    if (!valid(type))
        return; // an unknown type still moves the credit, but has no row
    // A zero value leaves the unit value from the device's setup in place.
    if (value > Money())
        s.unit[type] = value;
    // n is -1 for a returned bill. If the statistics were cleared while it sat in escrow, the
    // count would go from 0 to -1, so both figures stop at 0.
    s.count[type] = std::max(0, s.count[type] + n);
    s.total[type] = std::max(Money(), s.total[type] + value * n);
}

void Ledger::clearCounts(Stat& s) {
    std::fill(std::begin(s.count), std::end(s.count), 0);
    std::fill(std::begin(s.total), std::end(s.total), Money());
    s.rejects = 0; // the unit values describe the device and stay
}

TMDBStat Ledger::toRecord(const Stat& s) {
    TMDBStat r{};
    for (int i = 0; i < 16; ++i) {
        r.UnitValue[i] = static_cast<float>(s.unit[i].toCurrency());
        r.Count[i] = s.count[i];
        r.TotalValue[i] = static_cast<float>(s.total[i].toCurrency());
    }
    r.Rejects = s.rejects;
    return r;
}

void Ledger::coinAccepted(int type, Money value) {
    std::lock_guard lock(m_mutex);
    if (value <= Money())
        return;
    addCredit(value);
    count(m_coins, type, value, 1);
}

void Ledger::coinRejected() {
    std::lock_guard lock(m_mutex);
    ++m_coins.rejects;
}

void Ledger::setCoinUnitValue(int type, Money value) {
    std::lock_guard lock(m_mutex);
    if (valid(type))
        m_coins.unit[type] = value;
}

void Ledger::setBillUnitValue(int type, Money value) {
    std::lock_guard lock(m_mutex);
    if (valid(type))
        m_bills.unit[type] = value;
}

void Ledger::billEscrowed(int type, Money value) {
    std::lock_guard lock(m_mutex);
    if (m_escrow)
        return; // one bill in escrow at a time: the same escrow reported again
    m_escrow = Escrow{type, value};
    addCredit(value);
    count(m_bills, type, value, 1);
}

void Ledger::billStacked(int type, Money value) {
    std::lock_guard lock(m_mutex);
    // With a bill held, type and value are ignored and the escrow booking stands. An empty slot
    // means the bill was never booked, so it is booked in full below.
    if (m_escrow) {
        m_escrow.reset(); // counted when it reached escrow
        return;
    }
    addCredit(value);
    count(m_bills, type, value, 1);
}

void Ledger::billReturned() {
    std::lock_guard lock(m_mutex);
    if (!m_escrow)
        return; // nothing was counted for it
    const Escrow e = *m_escrow;
    m_escrow.reset();
    // Takes off the value stored at escrow, the same amount that was added. If the credit was
    // cleared or paid out meanwhile, addCredit() stops at 0.
    addCredit(Money() - e.value);
    count(m_bills, e.type, e.value, -1);
}

void Ledger::billRejected() {
    std::lock_guard lock(m_mutex);
    ++m_bills.rejects;
}

Money Ledger::valuePaidOut(Money amount) {
    std::lock_guard lock(m_mutex);
    if (amount <= Money())
        return Money();
    // The difference shows what really came off: with a credit of 3.00, a payout of 5.00 leaves 0
    // and returns 3.00.
    const Money before = m_credit;
    addCredit(Money() - amount);
    return before - m_credit;
}

void Ledger::valuePaidBack(Money amount) {
    std::lock_guard lock(m_mutex);
    // Only the sign is checked here. The upper limit, what valuePaidOut() returned, is for the
    // caller to keep.
    if (amount > Money())
        addCredit(amount);
}

} // namespace ravlok::devices
