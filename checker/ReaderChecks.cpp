// The standard check of a cashless reader: identity, price range, enable and disable, and with
// --allow-payout one vend charged to a card.
#include "checker/DeviceChecks.h"

#include "checker/Money.h"

#include "Ravlok32.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace velt::mdbcheck {

namespace {

using clock = std::chrono::steady_clock;
// Sets the pace of awaitReader: one poll per round, then this pause, so a 5 s wait makes at most
// about 250 polls and does not spin.
constexpr std::chrono::milliseconds kPollPause{20};
// After a command of the check itself the reader answers within this time.
constexpr std::chrono::seconds kEventWait{5};
// The price range the check sends: one scale unit up to this many.
constexpr int64_t kMaxPriceUnits = 100;

// Polls the reader until match says the event came (true), a failure or a refusal ends it
// (false, why set), or the time is up.
bool awaitReader(int reader, std::chrono::milliseconds wait,
                 const std::function<bool(const TCashlessPoll&)>& match,
                 const std::function<bool(const TCashlessPoll&, std::string&)>& refused,
                 std::string& why) {
    // The deadline uses the steady clock, so a change of the system time neither cuts the wait
    // short nor stretches it.
    const auto deadline = clock::now() + wait;
    while (clock::now() < deadline) {
        PollCashless(reader);
        TCashlessPoll p{};
        if (GetLastCashlessPoll(reader, &p) == MDB_OK) {
            // The wanted event is tested before the failures, so a poll that carries both the
            // event and an error bit still counts as success.
            if (match(p))
                return true;
            if (p.Status & CSL_STATUS_NO_RESPONSE) {
                why = "the reader stopped answering";
                return false;
            }
            // Only an I/O error ends the wait here. With another error code the loop goes on, and
            // the caller's refused callback may still end it.
            if ((p.Status & CSL_STATUS_ERROR) && p.ErrorCode == MDB_ERR_IO) {
                why = error(p.ErrorCode);
                return false;
            }
            // Last comes the caller's own reason to stop. The callback must set why when it
            // returns true, because the caller puts that text into its verdict.
            if (refused(p, why))
                return false;
        }
        std::this_thread::sleep_for(kPollPause);
    }
    why = "nothing came within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
    return false;
}

// Stands in as the refused callback where no answer of the reader counts as a refusal. Such a wait
// ends by the match, a lost reader, an I/O error or the deadline.
bool never(const TCashlessPoll&, std::string&) {
    return false;
}

// The state is captured by value, so the returned function stays valid after this call has ended.
// The same holds for hasEvent.
std::function<bool(const TCashlessPoll&)> inState(int32_t state) {
    return [state](const TCashlessPoll& p) { return p.State == state; };
}

std::function<bool(const TCashlessPoll&)> hasEvent(uint32_t bit) {
    return [bit](const TCashlessPoll& p) { return (p.Status & bit) != 0; };
}

// Minor units (10^-decimals) as the double the operations take.
double amount(int64_t units, int decimals) {
    return static_cast<double>(units) / std::pow(10.0, decimals);
}

// Hundredths of an amount in minor units, for the customer's card.
int hundredths(int64_t units, int decimals) {
    // Worked examples: 10 units with 0 decimals become 1000 hundredths. 125 units with 3 decimals
    // become (125 + 9) / 10 = 13, rounded up so that the card never holds less than the funds
    // asked for.
    int64_t h = units;
    for (int d = decimals; d < 2; ++d)
        h *= 10;
    for (int d = 2; d < decimals; ++d)
        h = (h + 9) / 10; // a card holding a little more does no harm
    return static_cast<int>(h);
}

// Takes one vend through a whole session: enable, card, session begin, request, approval, success,
// complete, session end. Each stage needs the one before it, so the first failure returns its
// verdict at once. The price is in minor units. The reader is left enabled on return, and
// checkReader disables it.
Verdict vend(CheckContext& c, int reader, int64_t price, int decimals) {
    std::string why;
    if (const int32_t rc = EnableCashless(reader, 1); rc != MDB_OK)
        return Verdict::fail("READER ENABLE: " + error(rc));
    // A good result of the enable call is not taken as proof: the vend goes on only when a poll
    // shows the enabled state.
    if (!awaitReader(reader, kEventWait, inState(CSL_STATE_ENABLED), never, why))
        return Verdict::fail("not enabled: " + why);
    // Twice the price, so that a reader that charges more than asked shows it in the totals.
    const int64_t funds = 2 * price;
    if (!c.customer.presentCard(reader, hundredths(funds, decimals), unitsText(funds, decimals),
                                why))
        return Verdict::fail(why);
    // This wait takes its length from the options instead of kEventWait, since it covers the time
    // until the presented card opens a session.
    if (!awaitReader(reader, c.options.insertWait, hasEvent(CSL_STATUS_BEGIN_SESSION), never, why))
        return Verdict::fail("no session began: " + why);
    // Taken just before the request, so that the difference to the second reading holds this vend
    // and none of the reader's earlier ones.
    TCashlessStat before{};
    if (const int32_t rc = GetMDBCashlessStat(reader, &before, 0); rc != MDB_OK)
        return Verdict::fail("statistics: " + error(rc));
    if (const int32_t rc = RequestCashlessVend(reader, amount(price, decimals), 1); rc != MDB_OK)
        return Verdict::fail("VEND REQUEST: " + error(rc));
    TCashlessPoll approved{};
    const bool ok = awaitReader(
        reader, kEventWait,
        [&](const TCashlessPoll& p) {
            // Copied on each poll, so when the wait succeeds approved holds the very poll with the
            // approval. Its Amount goes into the pass message at the end.
            approved = p;
            return (p.Status & CSL_STATUS_VEND_APPROVED) != 0;
        },
        [](const TCashlessPoll& p, std::string& why) {
            if (!(p.Status & CSL_STATUS_VEND_DENIED))
                return false;
            why = "the reader denied the vend";
            return true;
        },
        why);
    // A denied or unanswered request still leaves a session open, so it is completed here. The
    // result of that call is dropped, because why already holds the cause to report.
    if (!ok) {
        CashlessSessionComplete(reader);
        return Verdict::fail(why);
    }
    if (const int32_t rc = CashlessVendSuccess(reader, 1); rc != MDB_OK)
        return Verdict::fail("VEND SUCCESS: " + error(rc));
    if (const int32_t rc = CashlessSessionComplete(reader); rc != MDB_OK)
        return Verdict::fail("SESSION COMPLETE: " + error(rc));
    if (!awaitReader(reader, kEventWait, hasEvent(CSL_STATUS_END_SESSION), never, why))
        return Verdict::fail("the session did not end: " + why);
    TCashlessStat after{};
    if (const int32_t rc = GetMDBCashlessStat(reader, &after, 0); rc != MDB_OK)
        return Verdict::fail("statistics: " + error(rc));
    // Both totals become whole minor units before the subtraction, which keeps rounding of doubles
    // out of the comparison below. With a price of 5, a reader that took 10 gives charged = 10 and
    // fails.
    const int64_t charged =
        toUnits(after.VendTotal, decimals) - toUnits(before.VendTotal, decimals);
    if (after.Vends != before.Vends + 1 || charged != price)
        return Verdict::fail("the statistics show " + std::to_string(after.Vends - before.Vends) +
                             " vend(s) for " + unitsText(charged, decimals) + ", not one for " +
                             unitsText(price, decimals));
    return Verdict::pass("approved for " + unitsText(toUnits(approved.Amount, decimals), decimals) +
                         ", counted once in the reader's statistics");
}

} // namespace

// Runs the reader's steps in order. Only a failed open or identification ends the check early,
// because the later steps need the scale factor and decimals read there. From a successful open
// onwards, each way out closes the reader.
void checkReader(Steps& steps, CheckContext& c, int reader) {
    TCashlessInfo info{};
    if (!steps.run("open", [&] {
            const int32_t rc = OpenCashless(reader);
            return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
        }))
        return;
    const bool identified = steps.run("identification and setup", [&] {
        if (const int32_t rc = GetCashlessInfo(reader, &info); rc != MDB_OK)
            return Verdict::fail(error(rc));
        const std::string maker = text(info.Manufacturer, sizeof info.Manufacturer);
        // Digits pass as well as letters. The cast to unsigned char is needed because isalnum is
        // undefined for negative char values.
        if (maker.size() != 3 || !std::all_of(maker.begin(), maker.end(), [](char ch) {
                return std::isalnum(static_cast<unsigned char>(ch)) != 0;
            }))
            return Verdict::fail("manufacturer code '" + maker + "' is not three letters");
        if (info.ReaderLevel < 1 || info.ReaderLevel > 3)
            return Verdict::fail("feature level " + std::to_string(info.ReaderLevel));
        // A scale factor of at least 1 is what keeps least, and with it the price range and the
        // vend price, above zero.
        if (info.ScaleFactor < 1)
            return Verdict::fail("scale factor " + std::to_string(info.ScaleFactor));
        // These limits also bound the exponent in amount and the loops in hundredths, which use
        // the decimals later.
        if (info.Decimals < 0 || info.Decimals > 4)
            return Verdict::fail(std::to_string(info.Decimals) + " decimal places");
        if (info.MaxResponse < 1)
            return Verdict::fail("non-response time " + std::to_string(info.MaxResponse) + " s");
        return Verdict::pass(maker + ", model '" + text(info.Model, sizeof info.Model) +
                             "', serial '" + text(info.Serial, sizeof info.Serial) + "', level " +
                             std::to_string(info.ReaderLevel) + ", scale " +
                             std::to_string(info.ScaleFactor) + ", " +
                             std::to_string(info.Decimals) + " decimals");
    });
    if (!identified) {
        CloseCashless(reader);
        return;
    }
    const int decimals = info.Decimals;
    const int64_t least = info.ScaleFactor;
    steps.run("price range set and read back", [&] {
        // With scale factor 5 and 2 decimals the range goes from 5 to 500 units, which is 0.05 to
        // 5.00.
        const int64_t most = kMaxPriceUnits * least;
        if (const int32_t rc =
                SetCashlessPrices(reader, amount(most, decimals), amount(least, decimals));
            rc != MDB_OK)
            return Verdict::fail(error(rc));
        TCashlessInfo again{};
        if (const int32_t rc = GetCashlessInfo(reader, &again); rc != MDB_OK)
            return Verdict::fail("read again: " + error(rc));
        // Compared as whole units, because a price such as 0.05 has no exact double and might not
        // come back bit for bit.
        const int64_t max = toUnits(again.MaxPrice, decimals);
        const int64_t min = toUnits(again.MinPrice, decimals);
        if (max != most || min != least)
            return Verdict::fail("sent " + unitsText(least, decimals) + " to " +
                                 unitsText(most, decimals) + ", read " + unitsText(min, decimals) +
                                 " to " + unitsText(max, decimals));
        return Verdict::pass(unitsText(least, decimals) + " to " + unitsText(most, decimals));
    });
    steps.run("enabled and disabled", [&] {
        std::string why;
        if (const int32_t rc = EnableCashless(reader, 1); rc != MDB_OK)
            return Verdict::fail("READER ENABLE: " + error(rc));
        if (!awaitReader(reader, kEventWait, inState(CSL_STATE_ENABLED), never, why))
            return Verdict::fail("not enabled: " + why);
        // The disable is sent only after the enabled state was seen, so the disabled state awaited
        // next is a real change and not the state from before.
        if (const int32_t rc = EnableCashless(reader, 0); rc != MDB_OK)
            return Verdict::fail("READER DISABLE: " + error(rc));
        if (!awaitReader(reader, kEventWait, inState(CSL_STATE_DISABLED), never, why))
            return Verdict::fail("not disabled: " + why);
        return Verdict::pass();
    });
    // One name serves both branches, so the report lists the vend whether it ran or was skipped.
    // The price is the lowest of the range sent above.
    const std::string name = "a vend of " + unitsText(least, decimals) + " charged to a card";
    if (!c.options.allowPayout)
        steps.skip(name, "moves money: needs --allow-payout");
    else
        steps.run(name, [&] { return vend(c, reader, least, decimals); });
    // Runs whatever the steps found, since a failed step or a vend may have left the reader
    // enabled. The results are ignored: no step is left to report them.
    EnableCashless(reader, 0);
    CloseCashless(reader);
}

} // namespace velt::mdbcheck
