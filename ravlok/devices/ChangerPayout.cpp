// The change giver's money commands: DISPENSE by coin type and PAYOUT by value.
//
// What came out is decided from what the changer says: an ACKed command, "payout busy" in POLL,
// PAYOUT VALUE POLL and PAYOUT STATUS. The tube counts are only a cross-check, since a tube may
// hold more coins than TUBE STATUS can say (it reports at most 255, and only the coins the
// changer is sure of). A money command is sent again only when nothing shows that the first one
// ran and the tube counts could have shown it.
#include "devices/ChangerCommands.h"
#include "devices/ChangerSession.h"
#include "devices/CoinChoice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace ravlok::devices {

using namespace changercmd;

namespace {

constexpr int kMaxPerDispense = 15;
constexpr int kMaxPerPayout = 255;
constexpr int kMaxGarbledPolls = 10;
// After a DISPENSE or PAYOUT whose answer was lost or garbled: a changer that is about to pay may
// answer the first poll without busy (or a late answer may take that poll's place), so quiet
// counts only when it comes this many times in a row.
constexpr int kQuietPollsAfterLostAnswer = 3;
// TUBE STATUS says no more than this; a tube at it may hold any number of coins.
constexpr int kTubeCountCap = 255;

std::string countText(int n, const std::string& what) {
    return std::to_string(n) + " x " + what;
}

} // namespace

bool ChangerSession::timeLeft() {
    return link().now() < m_moneyDeadlineUs;
}

void ChangerSession::paidOut(int units, bool debit) {
    if (debit && units > 0)
        m_openPayout.debited += ledger().valuePaidOut(
            Money::of(static_cast<long long>(units) * m_setup.scaling, m_setup.decimals));
}

void ChangerSession::paidBack(int units) {
    if (units <= 0)
        return;
    const Money back =
        std::min(m_openPayout.debited,
                 Money::of(static_cast<long long>(units) * m_setup.scaling, m_setup.decimals));
    ledger().valuePaidBack(back);
    m_openPayout.debited = m_openPayout.debited - back;
    m_creditChanged = true;
}

int ChangerSession::unitsOf(const std::array<int, 16>& counts) const {
    int units = 0;
    for (size_t i = 0; i < 16; ++i)
        if (m_setup.credit[i] != ChangerSetup::kToken)
            units += counts[i] * m_setup.credit[i];
    return units;
}

ChangerSession::PayoutWait ChangerSession::waitWhileBusy(int quietPolls) {
    PayoutWait w;
    int garbled = 0;
    int quiet = 0;
    for (;;) {
        const link::Exchange ex = command(commands().poll);
        switch (ex.outcome) {
        case link::Outcome::Ack:
            if (w.busySeen || ++quiet >= quietPolls)
                return w;
            break;
        case link::Outcome::Data: {
            if (ex.data.size() > kMaxPollReply) {
                if (++garbled > kMaxGarbledPolls) {
                    w.result = fail(MDB_ERR_PROTOCOL, "POLL kept failing during the payout");
                    return w;
                }
                break;
            }
            const bool busy = reportsBusy(ex.data);
            for (const ChangerEvent& e : parseChangerPoll(ex.data))
                if (e.kind == ChangerEvent::Kind::Status && isPayoutFault(e.code))
                    w.fault = true;
            handleReply(ex.data, true);
            if (busy)
                w.busySeen = true;
            else if (w.busySeen || ++quiet >= quietPolls)
                return w;
            break;
        }
        case link::Outcome::Timeout:
            if (state() == State::NoResponse) {
                w.result = fail(MDB_ERR_NO_RESPONSE, "it stopped answering during the payout");
                return w;
            }
            break;
        case link::Outcome::Disconnected:
            w.result = fail(MDB_ERR_IO, "the line to the bus interface failed during the payout");
            return w;
        default:
            if (++garbled > kMaxGarbledPolls) {
                w.result = fail(link::resultOf(ex.outcome), "POLL kept failing during the payout");
                return w;
            }
            break;
        }
        if (!timeLeft()) {
            w.result = MDB_ERR_BUSY;
            return w;
        }
        std::this_thread::sleep_for(m_payoutPollInterval);
    }
}

int ChangerSession::dispenseType(int type, int n, bool debit, int& paid) {
    paid = 0;
    ChangerTubes before;
    ChangerTubes after;
    if (const int r = readTubes(before))
        return r;
    const auto t = static_cast<size_t>(type);
    const std::string what = countText(n, coinText(type));
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_tubeMoves.fill(0);
        const uint8_t y1 = static_cast<uint8_t>(n << 4 | type);
        const link::Exchange ex =
            command(kDispense, std::span<const uint8_t>(&y1, 1), link::Repeat::MovesMoney);
        if (ex.outcome == link::Outcome::Nak)
            return fail(MDB_ERR_NAK, "the changer refused to pay out " + what);
        if (ex.outcome == link::Outcome::Disconnected)
            return fail(MDB_ERR_IO, "the line failed while paying out " + what +
                                        "; whether coins came out is not known");
        const bool acked = ex.outcome == link::Outcome::Ack;
        const PayoutWait w = waitWhileBusy(acked ? 1 : kQuietPollsAfterLostAnswer);
        const int tubesResult = readTubes(after);
        const bool tubesRead = tubesResult == MDB_OK;
        // What the tube count lost is a floor: coins left the tube at least that often.
        const int tubeDrop =
            tubesRead ? std::clamp(before.count[t] + m_tubeMoves[t] - after.count[t], 0, n) : 0;
        const bool tubeCanShow =
            tubesRead && before.count[t] < kTubeCountCap && after.count[t] < kTubeCountCap;
        const bool took = acked || w.busySeen || tubeDrop > 0;

        if (w.result == MDB_ERR_BUSY && took) {
            // Still paying: count what the tube shows now, and the rest when it is done.
            paid = tubeDrop;
            paidOut(tubeDrop * m_setup.credit[t], debit);
            m_openPayout = OpenPayout{
                OpenPayout::Kind::Dispense, type, n, tubeDrop, debit, before.count[t], Money()};
            return fail(MDB_ERR_BUSY, "still paying out " + what + " after " +
                                          std::to_string(kMoneyCallLimit.count()) + " s; " +
                                          std::to_string(tubeDrop) +
                                          " counted so far, the rest as it comes out");
        }
        if (w.result != MDB_OK && w.result != MDB_ERR_BUSY) {
            paid = tubeDrop;
            paidOut(tubeDrop * m_setup.credit[t], debit);
            return fail(w.result, why() + " (" + what + "; " + std::to_string(tubeDrop) +
                                      " counted from the tube)");
        }
        if (took) {
            // It ran to its end. Where the tube count can show every coin that left, it decides:
            // a changer may pay short without a word (a coin jammed it did not notice). Beyond
            // that, it paid what it took unless it said it could not (a tube jam).
            paid = (w.fault || tubeCanShow) ? tubeDrop : n;
            paidOut(paid * m_setup.credit[t], debit);
            if (tubesResult == MDB_ERR_IO)
                return fail(MDB_ERR_IO, "the line failed after the changer had paid out " + what);
            if (paid < n)
                return fail(MDB_ERR_PAYOUT_INCOMPLETE,
                            coinText(type) + ": " + std::to_string(n) + " asked, " +
                                std::to_string(paid) + " came out" +
                                (w.fault ? " (the changer reported a payout fault)" : ""));
            return MDB_OK;
        }
        // No sign that it took the command. Only where the tube would have shown a coin leaving
        // is that proof enough to send it once more.
        if (!tubeCanShow)
            return fail(MDB_ERR_PAYOUT_INCOMPLETE,
                        "the answer to DISPENSE " + what +
                            " was lost and nothing shows whether coins came out (the tube holds "
                            "more than it can count); not sent again: look at the coin return");
        if (!timeLeft())
            break;
    }
    return fail(MDB_ERR_PAYOUT_INCOMPLETE,
                coinText(type) + ": " + std::to_string(n) + " asked, none came out");
}

int ChangerSession::payoutStillOpen() {
    if (m_openPayout.kind == OpenPayout::Kind::None)
        return MDB_OK;
    pollDevice(); // one more look: the last payout may have ended since
    if (m_openPayout.kind == OpenPayout::Kind::None)
        return MDB_OK;
    return fail(MDB_ERR_BUSY, "the last payout is still running; its coins are counted as they "
                              "come out");
}

int ChangerSession::dispenseCoins(const std::array<int, 16>& number) {
    clearDetail();
    m_moneyDeadlineUs =
        link().now() + static_cast<uint64_t>(std::chrono::microseconds(kMoneyCallLimit).count());
    if (const int r = payoutStillOpen())
        return r;
    bool any = false;
    for (int t = 0; t < 16; ++t) {
        if (number[static_cast<size_t>(t)] < 0)
            return fail(MDB_ERR_BAD_ARGUMENT, coinText(t) + ": " +
                                                  std::to_string(number[static_cast<size_t>(t)]) +
                                                  " coins cannot be paid out");
        any = any || number[static_cast<size_t>(t)] > 0;
    }
    if (!any)
        return MDB_OK;
    // Every tube is checked before the first coin moves: nothing is paid in part because a later
    // tube runs short.
    ChangerTubes tubes;
    if (const int r = readTubes(tubes))
        return r;
    for (int t = 0; t < 16; ++t) {
        const int n = number[static_cast<size_t>(t)];
        const int have = tubes.count[static_cast<size_t>(t)];
        if (n == 0)
            continue;
        if (!m_setup.hasTube(t))
            return fail(MDB_ERR_TUBE_EMPTY, coinText(t) + " has no tube");
        if (((tubes.full >> t) & 1) && have == 0)
            return fail(MDB_ERR_TUBE_EMPTY, "the tube of " + coinText(t) + " is faulty");
        if (n > have)
            return fail(MDB_ERR_TUBE_EMPTY, coinText(t) + ": " + std::to_string(n) + " asked, " +
                                                std::to_string(have) + " in the tube");
    }
    for (int t = 0; t < 16; ++t) {
        for (int left = number[static_cast<size_t>(t)]; left > 0;) {
            const int n = std::min(left, kMaxPerDispense);
            if (!timeLeft())
                return fail(MDB_ERR_BUSY, "the payout took longer than " +
                                              std::to_string(kMoneyCallLimit.count()) +
                                              " s; the rest was not paid");
            int paid = 0;
            if (const int r = dispenseType(t, n, false, paid))
                return r;
            left -= n;
        }
    }
    return MDB_OK;
}

int ChangerSession::dispenseValue(double& amount, bool force) {
    clearDetail();
    m_moneyDeadlineUs =
        link().now() + static_cast<uint64_t>(std::chrono::microseconds(kMoneyCallLimit).count());
    const double asked = amount;
    amount = 0;
    if (!std::isfinite(asked) || asked < 0)
        return fail(MDB_ERR_BAD_ARGUMENT,
                    "an amount of " + std::to_string(asked) + " cannot be paid out");
    if (m_setup.scaling <= 0)
        return fail(MDB_ERR_DEVICE_FAULT, "its setup gives a scaling factor of 0");
    if (asked == 0)
        return MDB_OK;
    if (const int r = payoutStillOpen())
        return r;
    const int decimals = std::clamp(m_setup.decimals, 0, 9);
    // In credit units of the scaling factor, counted in whole numbers; far beyond any tube's
    // content is simply "a lot".
    const int64_t least = Money::of(m_setup.scaling, m_setup.decimals).micros();
    const int64_t micros = Money::fromCurrency(asked).micros();
    const bool exact = least > 0 && micros % least == 0;
    char money[64];
    std::snprintf(money, sizeof money, "%.*f", decimals, asked);
    if (least <= 0)
        return fail(MDB_ERR_DEVICE_FAULT, "its setup gives a coin unit too small to count");
    if (!exact && !force)
        return fail(MDB_ERR_CANNOT_PAY_EXACT,
                    std::string(money) + " is no whole number of its smallest unit");
    const int target = static_cast<int>(std::min<int64_t>(micros / least, 100'000'000));

    ChangerTubes tubes;
    if (const int r = readTubes(tubes))
        return r;
    std::array<int, 16> unit{};
    std::array<int, 16> have{};
    for (int t = 0; t < 16; ++t) {
        if (!m_setup.hasTube(t))
            continue;
        unit[static_cast<size_t>(t)] =
            m_setup.credit[static_cast<size_t>(t)] == ChangerSetup::kToken
                ? 0
                : m_setup.credit[static_cast<size_t>(t)];
        have[static_cast<size_t>(t)] = tubes.count[static_cast<size_t>(t)];
    }
    const CoinChoice choice = chooseCoins(unit, have, target, force);
    if (!force && choice.total != target)
        return fail(MDB_ERR_CANNOT_PAY_EXACT,
                    "the coins in the tubes cannot make " + std::string(money) + " exactly");
    if (choice.total == 0)
        return MDB_OK; // with force: there is nothing in the tubes that fits

    // Every path below takes what it counts off the credit itself, as it is counted, so that
    // the amount handed back and the credit always agree.
    int paidUnits = 0;
    int r = MDB_OK;
    if (alternativePayout()) {
        r = payoutLevel3(choice.total, paidUnits);
    } else {
        for (int t = 0; t < 16 && r == MDB_OK; ++t) {
            for (int left = choice.count[static_cast<size_t>(t)]; left > 0 && r == MDB_OK;) {
                const int n = std::min(left, kMaxPerDispense);
                if (!timeLeft()) {
                    r = fail(MDB_ERR_BUSY, "the payout took longer than " +
                                               std::to_string(kMoneyCallLimit.count()) +
                                               " s; the rest was not paid");
                    break;
                }
                int paid = 0;
                r = dispenseType(t, n, true, paid);
                paidUnits += paid * unit[static_cast<size_t>(t)];
                left -= n;
            }
        }
    }
    amount = Money::of(static_cast<long long>(paidUnits) * m_setup.scaling, m_setup.decimals)
                 .toCurrency();
    if (r != MDB_OK)
        return r;
    if (paidUnits < choice.total)
        return fail(MDB_ERR_PAYOUT_INCOMPLETE, "less came out than was asked for");
    return MDB_OK;
}

ChangerSession::PayoutWait ChangerSession::waitForPayoutValue(int quietPolls) {
    PayoutWait w;
    int garbled = 0;
    int quiet = 0;
    for (;;) {
        const uint8_t sub[] = {kPayoutValuePoll};
        const link::Exchange ex = command(kExpansion, sub, link::Repeat::Safe);
        switch (ex.outcome) {
        case link::Outcome::Ack:
            if (w.valueSeen || ++quiet >= quietPolls)
                return w;
            break;
        case link::Outcome::Data:
            if (ex.data.size() != 1) {
                ++garbled; // no value reply: noise, or a late answer to something else
                break;
            }
            {
                w.valueSeen = true;
                w.busySeen = true;
                const int value = valueWithinPayout(ex.data[0], m_openPayout.counted + w.units);
                w.units += value;
                paidOut(value, m_openPayout.debit);
                if (value < ex.data[0]) {
                    // More than it was asked for: its values mean nothing now; PAYOUT STATUS says
                    // what came out.
                    w.overReported = true;
                    return w;
                }
                break;
            }
        case link::Outcome::Timeout:
            if (state() == State::NoResponse) {
                w.result = fail(MDB_ERR_NO_RESPONSE, "it stopped answering during the payout");
                return w;
            }
            break;
        case link::Outcome::Disconnected:
            w.result = fail(MDB_ERR_IO, "the line to the bus interface failed during the payout");
            return w;
        default:
            ++garbled;
            break;
        }
        if (garbled > kMaxGarbledPolls) {
            w.result = fail(link::resultOf(ex.outcome), "PAYOUT VALUE POLL kept failing");
            return w;
        }
        if (!timeLeft()) {
            w.result = MDB_ERR_BUSY;
            return w;
        }
        std::this_thread::sleep_for(m_payoutPollInterval);
    }
}

int ChangerSession::valueWithinPayout(int value, int countedSoFar) {
    const int room = std::max(0, m_openPayout.asked - countedSoFar);
    if (value <= room)
        return value;
    const std::string why = "PAYOUT VALUE POLL reported " + std::to_string(value) + " units with " +
                            std::to_string(room) + " of the PAYOUT's " +
                            std::to_string(m_openPayout.asked) +
                            " left: more than it asked for; PAYOUT STATUS decides";
    link().note(withName(why));
    ChangerRecordBuilder records;
    records.add(CHG_STATUS_ERROR, -1, 0, MDB_ERR_DEVICE_FAULT, withName(why));
    queue(records.take());
    return room;
}

bool ChangerSession::readPayoutStatus(std::array<int, 16>& counts, bool& stillPaying) {
    stillPaying = false;
    const uint8_t sub[] = {kPayoutStatus};
    const link::Exchange ex = command(kExpansion, sub, link::Repeat::Safe);
    if (ex.outcome == link::Outcome::Ack) {
        stillPaying = true;
        return false;
    }
    if (ex.outcome != link::Outcome::Data || ex.data.size() > 16)
        return false;
    counts.fill(0);
    for (size_t i = 0; i < ex.data.size(); ++i)
        counts[i] = ex.data[i];
    return true;
}

int ChangerSession::payoutLevel3(int total, int& paid) {
    paid = 0;
    const auto tubeUnits = [this](const ChangerTubes& t, bool& capped) {
        int v = 0;
        for (size_t i = 0; i < 16; ++i) {
            if (m_setup.credit[i] == ChangerSetup::kToken || !m_setup.hasTube(static_cast<int>(i)))
                continue;
            capped = capped || t.count[i] >= kTubeCountCap;
            v += t.count[i] * m_setup.credit[i];
        }
        return v;
    };

    for (int left = total; left > 0;) {
        const int n = std::min(left, kMaxPerPayout);
        // What PAYOUT STATUS says before: it reports the last PAYOUT until a new one runs, so a
        // change afterwards shows that ours ran.
        std::array<int, 16> statusBefore{};
        bool busyBefore = false;
        const bool haveBefore = readPayoutStatus(statusBefore, busyBefore);
        ChangerTubes before;
        if (const int r = readTubes(before))
            return r;
        int got = 0;
        bool done = false;
        for (int attempt = 0; attempt < 2 && !done; ++attempt) {
            m_tubeMoves.fill(0);
            m_openPayout =
                OpenPayout{OpenPayout::Kind::Payout, 0, n, 0, true, OpenPayout::kNoCount, Money()};
            const uint8_t data[] = {kPayout, static_cast<uint8_t>(n)};
            const link::Exchange ex = command(kExpansion, data, link::Repeat::MovesMoney);
            if (ex.outcome == link::Outcome::Nak) {
                m_openPayout = {};
                return fail(MDB_ERR_NAK, "the changer refused the PAYOUT");
            }
            if (ex.outcome == link::Outcome::Disconnected) {
                m_openPayout = {};
                return fail(MDB_ERR_IO, "the line failed during the PAYOUT; whether coins came "
                                        "out is not known");
            }
            const bool acked = ex.outcome == link::Outcome::Ack;
            // Values are taken off the credit as they are reported.
            const PayoutWait w = waitForPayoutValue(acked ? 1 : kQuietPollsAfterLostAnswer);
            got = w.units;
            m_openPayout.counted = w.units;
            if (w.result == MDB_ERR_BUSY) {
                paid += got; // the polls that follow count the rest
                return fail(MDB_ERR_BUSY, "still paying out after " +
                                              std::to_string(kMoneyCallLimit.count()) +
                                              " s; what came out so far is counted, the rest as "
                                              "it comes out");
            }
            if (w.result != MDB_OK) {
                m_openPayout = {};
                paid += got;
                return w.result;
            }
            std::array<int, 16> status{};
            bool stillPaying = false;
            const bool haveStatus = readPayoutStatus(status, stillPaying);
            const bool statusMoved = haveStatus && haveBefore && status != statusBefore;
            bool took = acked || w.valueSeen || statusMoved;
            bool tubesShow = false;
            if (!took) {
                // No word from the changer that it ran. The tubes can prove it did not, where no
                // tube is beyond what TUBE STATUS can count.
                ChangerTubes after;
                bool capped = false;
                if (readTubes(after) == MDB_OK) {
                    const int drop = tubeUnits(before, capped) - tubeUnits(after, capped);
                    int movedIn = 0;
                    for (size_t i = 0; i < 16; ++i)
                        movedIn += m_tubeMoves[i] * m_setup.credit[i];
                    took = drop + movedIn > 0;
                    tubesShow = !capped;
                    if (took) // it ran after all; PAYOUT STATUS says what, if it can
                        got = std::max(got, drop + movedIn);
                }
            }
            if (took) {
                if (haveStatus && (statusMoved || acked || w.valueSeen)) {
                    // The changer's own count of the coins: it decides, within what was asked.
                    const int counted = std::min(unitsOf(status), n);
                    if (w.overReported && counted < got) {
                        // Its values ran past the PAYOUT and were no count: its coins are.
                        paidBack(got - counted);
                        got = counted;
                    }
                    paidOut(counted - got, true);
                    got = std::max(got, counted);
                } else {
                    paidOut(got - m_openPayout.counted, true);
                }
                done = true;
                break;
            }
            m_openPayout = {};
            if (!tubesShow)
                return fail(MDB_ERR_PAYOUT_INCOMPLETE,
                            "the answer to PAYOUT was lost and nothing shows whether coins came "
                            "out (a tube holds more than it can count); not sent again: look at "
                            "the coin return");
            if (!timeLeft())
                break;
        }
        m_openPayout = {};
        paid += got;
        if (!done)
            return fail(MDB_ERR_PAYOUT_INCOMPLETE, "the PAYOUT was not taken");
        if (got < n)
            return fail(MDB_ERR_PAYOUT_INCOMPLETE, "the PAYOUT paid less than was asked for");
        left -= n;
    }
    return MDB_OK;
}

void ChangerSession::settleOpenPayout(bool busy) {
    switch (m_openPayout.kind) {
    case OpenPayout::Kind::None:
        return;
    case OpenPayout::Kind::Dispense: {
        if (busy)
            return;
        // It finished: the tube says what came out where it can show it, else it paid what it
        // took.
        int total = m_openPayout.asked;
        ChangerTubes after;
        const auto t = static_cast<size_t>(m_openPayout.type);
        if (m_openPayout.tubeBefore < kTubeCountCap && readTubes(after) == MDB_OK &&
            after.count[t] < kTubeCountCap)
            total = std::clamp(m_openPayout.tubeBefore + m_tubeMoves[t] - after.count[t],
                               m_openPayout.counted, m_openPayout.asked);
        const int rest = total - m_openPayout.counted;
        paidOut(rest * m_setup.credit[static_cast<size_t>(m_openPayout.type)], m_openPayout.debit);
        m_creditChanged = m_creditChanged || (m_openPayout.debit && rest > 0);
        m_openPayout = {};
        return;
    }
    case OpenPayout::Kind::Payout: {
        const uint8_t sub[] = {kPayoutValuePoll};
        const link::Exchange ex = command(kExpansion, sub, link::Repeat::Safe);
        bool settle = ex.outcome == link::Outcome::Ack;
        bool overReported = false;
        if (ex.outcome == link::Outcome::Data && ex.data.size() == 1) {
            const int value = valueWithinPayout(ex.data[0], m_openPayout.counted);
            m_openPayout.counted += value;
            paidOut(value, true);
            m_creditChanged = m_creditChanged || value > 0;
            overReported = value < ex.data[0];
            settle = overReported;
        }
        if (settle) {
            std::array<int, 16> status{};
            bool stillPaying = false;
            if (readPayoutStatus(status, stillPaying)) {
                const int rest =
                    std::min(unitsOf(status), m_openPayout.asked) - m_openPayout.counted;
                if (overReported && rest < 0)
                    paidBack(-rest);
                paidOut(rest, true);
                m_creditChanged = m_creditChanged || rest > 0;
            }
            // A changer whose values ran past the PAYOUT can say no more: it is settled.
            if (!stillPaying || overReported)
                m_openPayout = {};
        }
        return;
    }
    }
}

} // namespace ravlok::devices
