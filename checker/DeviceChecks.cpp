/*
 * Runs the library-level checks of the change giver, bill validator and coin validator: each is
 * opened, identified, configured, fed one item per type that has a value, and closed. Every action
 * is a named step whose lambda calls the library and returns a verdict, and the information read
 * in the identification step steers the later ones. Insertions go through the Customer, after
 * which awaitEvent polls the library until the event shows up, and the result is compared with the
 * credit or the device's counts. Steps that pay out a coin or keep a bill run only when payouts
 * are allowed. Once a device is open, each path out of its check closes it.
 */
#include "checker/DeviceChecks.h"

#include "checker/Money.h"

#include "Ravlok32.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <thread>

namespace velt::mdbcheck {

namespace {

using clock = std::chrono::steady_clock;
// Pause between two polls in awaitEvent, which keeps the wait from turning into a busy loop.
constexpr std::chrono::milliseconds kPollPause{20};
// After a command of the check itself the device reports within this time.
constexpr std::chrono::seconds kEventWait{5};

// Bits of the Status word in the poll records. kFailure is tested for all three devices and is
// read together with ErrorCode; the others belong to the device in their prefix, so the same bit
// means different things per device (bit 0 is a bill for one and a coin for another).
constexpr uint32_t kChgCoinIn = 1u << 1;
constexpr uint32_t kChgSilent = 1u << 16;
constexpr uint32_t kFailure = 1u << 28;
constexpr uint32_t kBlvBill = 1u << 0;
constexpr uint32_t kBlvSilent = 1u << 12;
constexpr uint32_t kTevoCoin = 1u << 0;
constexpr uint32_t kTevoSilent = 1u << 7;
// Values of Route in a bill event: where the bill is or has gone.
constexpr int kRouteStacked = 0;
constexpr int kRouteEscrow = 1;
constexpr int kRouteReturned = 2;

// Printing packed decimal digits as hexadecimal shows them as they are meant: 0x1978 comes out as
// "1978". Only the low 16 bits are used, so a negative value does not grow to eight digits.
std::string bcd(int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v) & 0xFFFF);
    return buf;
}

// The credit arrives as a double; turned into whole units, two readings can be subtracted and
// compared exactly.
int64_t creditUnits(int decimals) {
    double credit = 0;
    GetMDBCredit(&credit, 0);
    return toUnits(credit, decimals);
}

// Identification every device shares: a manufacturer code of three letters or digits, a
// sensible number of decimals, at least one value, no negative one.
std::string identityProblem(const std::string& maker, int decimals, const float* values, int n) {
    // The casts to unsigned char are required: the ctype functions have undefined behaviour for a
    // negative char, which a garbled code could contain.
    if (maker.size() != 3 || !std::all_of(maker.begin(), maker.end(), [](char c) {
            return std::isupper(static_cast<unsigned char>(c)) ||
                   std::isdigit(static_cast<unsigned char>(c));
        }))
        return "manufacturer code '" + maker + "' is not three capital letters or digits";
    if (decimals < 0 || decimals > 6)
        return "it reports " + std::to_string(decimals) + " decimals";
    bool any = false;
    for (int i = 0; i < n; ++i) {
        if (values[i] < 0)
            return "type " + std::to_string(i) + " has a negative value";
        any = any || values[i] > 0;
    }
    // An empty string means no problem was found. A table of zeros alone is reported, because the
    // later steps would have nothing to insert.
    return any ? std::string() : "no type has a value";
}

// Lists the types with a value above zero as type=value, for example "0=0.05 2=0.20"; types
// without one are left out.
std::string valueList(const float* values, int n, int decimals) {
    std::string out;
    for (int i = 0; i < n; ++i)
        if (values[i] > 0)
            out += (out.empty() ? "" : " ") + std::to_string(i) + "=" +
                   unitsText(toUnits(values[i], decimals), decimals);
    return out;
}

std::string hex4(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
    return buf;
}

// Polls until match says the event came (true), a failure ends it (false, why set), or the
// time is up.
template <class Record>
bool awaitEvent(int32_t (*poll)(), int32_t (*last)(Record*), std::chrono::milliseconds wait,
                const std::function<bool(const Record&)>& match,
                const std::function<bool(const Record&, std::string&)>& broken, std::string& why) {
    // A steady clock keeps the wait right when the system time is changed. The time is tested
    // before each poll, so a wait of zero ends without polling.
    const auto deadline = clock::now() + wait;
    while (clock::now() < deadline) {
        // The outcome is taken from the last poll record and not from this call's return value.
        poll();
        Record r{};
        if (last(&r) == MDB_OK) {
            // match is asked before broken, so a record that holds both the awaited event and a
            // failure counts as success. The callers' match also copies the record out, since r is
            // gone after the return.
            if (match(r))
                return true;
            if (broken(r, why))
                return false;
        }
        std::this_thread::sleep_for(kPollPause);
    }
    // The cast to seconds cuts off the fraction: a wait of 1500 ms is reported as 1 s.
    why = "nothing came within " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
    return false;
}

// Compares the mask just set with what the customer can see in the device. Without such a view the
// step still passes, but the text says that nothing was read back, so the report does not claim
// more than was checked.
Verdict readBack(Customer& customer, Device device, uint16_t wanted) {
    const auto seen = customer.enables(device);
    if (!seen)
        return Verdict::pass("set to " + hex4(wanted) +
                             " (the device has no command to read them back)");
    if (*seen != wanted)
        return Verdict::fail("set to " + hex4(wanted) + ", the device holds " + hex4(*seen));
    return Verdict::pass("set to " + hex4(wanted) + " and read back");
}

} // namespace

// Besides building the text, this records a line failure when the code is MDB_ERR_IO. Call it for
// real results only, since formatting such a code has that side effect.
std::string error(int32_t rc) {
    if (rc == MDB_ERR_IO)
        noteLineFailure();
    return std::string(GetMDBErrorMessage(rc)) + " (code " + std::to_string(rc) + ")";
}

// The field may fill all n characters without a terminating zero, so the loop stops at whichever
// comes first. Unprintable bytes become '?' to keep the report readable, and padding blanks are
// cut from the end: "AB12   " gives "AB12".
std::string text(const char* field, size_t n) {
    std::string out;
    for (size_t i = 0; i < n && field[i]; ++i)
        out += std::isprint(static_cast<unsigned char>(field[i])) ? field[i] : '?';
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// Describes what moves money for a device; an empty string means that nothing does, as with the
// coin validator.
std::string moneySteps(Device device) {
    switch (device) {
    case Device::Changer:
        return "one coin dispensed from each tube (DISPENSE)";
    case Device::BillValidator:
        return "a bill stacked from escrow into the cash box (ESCROW stack)";
    case Device::Reader:
    case Device::Reader2:
        return "a vend charged to a card, then vend success and session complete";
    case Device::CoinValidator:
        break;
    }
    return {};
}

// The order matters: identification fills info, from which the mask, the decimals and the lists of
// coins and tubes follow, and coins are offered only after their types have been enabled. If
// opening fails there is nothing to close; if identification fails, the changer is closed without
// a step of its own.
void checkChanger(Steps& steps, CheckContext& c) {
    TCHGInfo info{};
    if (!steps.run("open", [] {
            const int32_t rc = OpenCHG();
            return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
        }))
        return;
    const bool identified = steps.run("identification and setup", [&] {
        if (const int32_t rc = GetCHGInfo(&info); rc != MDB_OK)
            return Verdict::fail(error(rc));
        // The manufacturer code comes from the context, while decimals and values come from the
        // library's record.
        if (auto p = identityProblem(c.manufacturer, info.Decimals, info.CoinValue, 16); !p.empty())
            return Verdict::fail(p);
        if (info.LeastCoin <= 0)
            return Verdict::fail("the least coin value is not above 0");
        // Such a tube would later be paid from without an amount to name in the step.
        for (int t = 0; t < 16; ++t)
            if (info.TubePresent[t] && info.CoinValue[t] <= 0)
                return Verdict::fail("tube " + std::to_string(t) + " is for a coin without value");
        return Verdict::pass(c.manufacturer + ", serial '" + text(info.Serial, 13) + "', model '" +
                             text(info.Model, 13) + "', country " + bcd(info.Country) + ", coins " +
                             valueList(info.CoinValue, 16, info.Decimals));
    });
    if (!identified) {
        CloseCHG();
        return;
    }
    const int decimals = info.Decimals;
    // One bit per coin type that has a value: with values for types 0 and 2 the mask is 0x0005. It
    // decides both what is enabled and which coins are asked for.
    uint16_t mask = 0;
    for (int t = 0; t < 16; ++t)
        if (info.CoinValue[t] > 0)
            mask = static_cast<uint16_t>(mask | (1u << t));
    steps.run("coin enables set", [&] {
        TCHGCurrent current{};
        // The flags are whole numbers: -1 switches a type on, 0 switches it off.
        for (int t = 0; t < 16; ++t)
            current.Enable[t] = (mask >> t) & 1 ? -1 : 0;
        if (const int32_t rc = SetCHGCurrent(&current); rc != MDB_OK)
            return Verdict::fail(error(rc));
        return readBack(c.customer, Device::Changer, mask);
    });
    steps.run("tube status", [&] {
        TCHGTubeStat tubes{};
        if (const int32_t rc = GetCHGTubeStat(&tubes); rc != MDB_OK)
            return Verdict::fail(error(rc));
        std::string counts;
        // Negative counts and faults are looked for in all sixteen entries, but only tubes that
        // are present are listed, for example "0:12 1:40 full".
        for (int t = 0; t < 16; ++t) {
            if (tubes.Count[t] < 0)
                return Verdict::fail("tube " + std::to_string(t) + " reports a negative count");
            if (tubes.Fault[t])
                return Verdict::fail("tube " + std::to_string(t) + " is faulty");
            if (info.TubePresent[t])
                counts += (counts.empty() ? "" : " ") + std::to_string(t) + ":" +
                          std::to_string(tubes.Count[t]) + (tubes.Full[t] ? " full" : "");
        }
        return Verdict::pass("tubes " + (counts.empty() ? std::string("none") : counts));
    });
    for (int t = 0; t < 16; ++t) {
        // The shift binds tighter than the &, so this tests bit t of the mask.
        if (!(mask >> t & 1))
            continue;
        const std::string value = unitsText(toUnits(info.CoinValue[t], decimals), decimals);
        steps.run("coin type " + std::to_string(t) + " (" + value + ") accepted", [&] {
            // Read before the coin is offered. Taken any later, it might already include the coin,
            // and the rise would come out too small.
            const int64_t before = creditUnits(decimals);
            std::string why;
            if (!c.customer.offer(Device::Changer, t, value, why))
                return Verdict::fail(why);
            TCHGPoll got{};
            const bool came = awaitEvent<TCHGPoll>(
                PollCHG, GetLastCHGPoll, c.options.insertWait,
                [&](const TCHGPoll& p) {
                    // Records without a coin are passed over and the wait goes on. The matching
                    // one is kept in got for the type and tube count checked afterwards.
                    if (!(static_cast<uint32_t>(p.Status) & kChgCoinIn))
                        return false;
                    got = p;
                    return true;
                },
                [](const TCHGPoll& p, std::string& why) {
                    const auto s = static_cast<uint32_t>(p.Status);
                    if (s & kChgSilent) {
                        why = "the change giver stopped answering";
                        return true;
                    }
                    // Of the reported failures only a line error ends the wait; with any other
                    // code the coin may still come before the time is up.
                    if ((s & kFailure) && p.ErrorCode == MDB_ERR_IO) {
                        why = error(p.ErrorCode);
                        return true;
                    }
                    return false;
                },
                why);
            if (!came)
                return Verdict::fail(why);
            // The wait ends at the first coin of whatever type, so a wrong one fails at once
            // instead of running into the timeout.
            if (got.CoinType != t)
                return Verdict::fail("a coin of type " + std::to_string(got.CoinType) +
                                     " came in place of type " + std::to_string(t));
            // The rise is compared, not the total, so credit left from earlier coins does no harm:
            // with two decimals, 1.00 growing to 1.20 is 20 units for a 0.20 coin.
            const int64_t added = creditUnits(decimals) - before;
            const int64_t expected = toUnits(info.CoinValue[t], decimals);
            if (added != expected)
                return Verdict::fail("the credit rose by " + unitsText(added, decimals) +
                                     ", not by " + value);
            return Verdict::pass("credited " + value + ", tube now " +
                                 std::to_string(got.TubeCount));
        });
    }
    // Goes by the tubes present and not by the mask, as only a coin with a tube can be paid out.
    for (int t = 0; t < 16; ++t) {
        if (!info.TubePresent[t])
            continue;
        const std::string value = unitsText(toUnits(info.CoinValue[t], decimals), decimals);
        const std::string name =
            "one coin dispensed from tube " + std::to_string(t) + " (" + value + ")";
        if (!c.options.allowPayout) {
            // Recorded as skipped so that the report shows the step exists and what it takes to
            // run it.
            steps.skip(name, "moves money: needs --allow-payout");
            continue;
        }
        steps.run(name, [&] {
            TCHGTubeStat before{};
            if (const int32_t rc = GetCHGTubeStat(&before); rc != MDB_OK)
                return Verdict::fail("tube status before: " + error(rc));
            // Checked before the command, so an empty tube is no failure and nothing is asked of
            // it.
            if (before.Count[t] == 0)
                return Verdict::skip("the tube is empty");
            TCHGDispense one{};
            // The other fifteen entries stay zero from the initialisation, so exactly one coin is
            // requested.
            one.Number[t] = 1;
            if (const int32_t rc = DispenseCHGCoins(&one); rc != MDB_OK)
                return Verdict::fail(error(rc));
            TCHGTubeStat after{};
            if (const int32_t rc = GetCHGTubeStat(&after); rc != MDB_OK)
                return Verdict::fail("tube status after: " + error(rc));
            // The device's own count has to confirm the payout: 12 before must be 11 after. An
            // unchanged count fails although the command returned MDB_OK.
            if (after.Count[t] != before.Count[t] - 1)
                return Verdict::fail("the tube held " + std::to_string(before.Count[t]) +
                                     " coins before and " + std::to_string(after.Count[t]) +
                                     " after");
            return Verdict::pass("tube " + std::to_string(before.Count[t]) + " -> " +
                                 std::to_string(after.Count[t]));
        });
    }
    steps.run("close", [] {
        const int32_t rc = CloseCHG();
        return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
    });
}

namespace {

// A bill of a type into escrow: offered, then its escrow event awaited.
Verdict billToEscrow(CheckContext& c, int type, const std::string& value) {
    // Returns a passed verdict when the bill is held, otherwise the finished failure, which the
    // callers hand on as their own result. After a pass the bill is still in escrow, so the caller
    // must return or stack it.
    std::string why;
    if (!c.customer.offer(Device::BillValidator, type, value, why))
        return Verdict::fail(why);
    TBLVPoll got{};
    const bool came = awaitEvent<TBLVPoll>(
        PollBLV, GetLastBLVPoll, c.options.insertWait,
        [&](const TBLVPoll& p) {
            // Any bill event ends the wait, whatever its type or route; both are tested
            // afterwards, so that a bill that went straight to the stacker is named in the
            // message.
            if (!(p.Status & kBlvBill))
                return false;
            got = p;
            return true;
        },
        [](const TBLVPoll& p, std::string& why) {
            if (p.Status & kBlvSilent) {
                why = "the bill validator stopped answering";
                return true;
            }
            if ((p.Status & kFailure) && p.ErrorCode == MDB_ERR_IO) {
                why = error(p.ErrorCode);
                return true;
            }
            return false;
        },
        why);
    if (!came)
        return Verdict::fail(why);
    if (got.BillType != type || got.Route != kRouteEscrow)
        return Verdict::fail("the validator reported bill type " + std::to_string(got.BillType) +
                             " on route " + std::to_string(got.Route) + ", not type " +
                             std::to_string(type) + " in escrow");
    return Verdict::pass();
}

// After ESCROW: the bill's event on the route expected.
Verdict billLeftEscrow(int type, int route) {
    // Waits the short kEventWait and not insertWait, because the device acts on a command here and
    // no person is involved.
    std::string why;
    TBLVPoll got{};
    const bool came = awaitEvent<TBLVPoll>(
        PollBLV, GetLastBLVPoll, kEventWait,
        [&](const TBLVPoll& p) {
            if (!(p.Status & kBlvBill))
                return false;
            got = p;
            return true;
        },
        [](const TBLVPoll&, std::string&) { return false; }, why);
    if (!came)
        return Verdict::fail("no event for the bill after the escrow command: " + why);
    if (got.BillType != type || got.Route != route)
        return Verdict::fail("the validator reported bill type " + std::to_string(got.BillType) +
                             " on route " + std::to_string(got.Route) + ", expected route " +
                             std::to_string(route));
    return Verdict::pass();
}

// On failure count keeps its old value and why holds the reason, so the result must be tested
// before count is used.
bool stackerCount(int32_t& count, std::string& why) {
    TBLVStacker s{};
    const int32_t rc = GetBLVStacker(&s);
    if (rc != MDB_OK) {
        why = error(rc);
        return false;
    }
    count = s.Count;
    return true;
}

} // namespace

// Follows the same order as the changer's check, with escrow deciding what can be tried. A bill is
// given back for each type, so these rounds leave the credit unchanged; at most one bill is kept,
// and only with payouts allowed.
void checkBillValidator(Steps& steps, CheckContext& c) {
    TBLVInfo info{};
    if (!steps.run("open", [] {
            const int32_t rc = OpenBLV();
            return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
        }))
        return;
    const bool identified = steps.run("identification and setup", [&] {
        if (const int32_t rc = GetBLVInfo(&info); rc != MDB_OK)
            return Verdict::fail(error(rc));
        if (auto p = identityProblem(c.manufacturer, info.Decimals, info.BillValue, 16); !p.empty())
            return Verdict::fail(p);
        // The stacker step measures the bill count against this capacity, so it has to be above
        // zero.
        if (info.StackerCapacity <= 0)
            return Verdict::fail("the stacker capacity is " + std::to_string(info.StackerCapacity));
        return Verdict::pass(c.manufacturer + ", serial '" + text(info.Serial, 13) + "', model '" +
                             text(info.Model, 13) + "', country " + bcd(info.Country) +
                             ", escrow " + (info.HasEscrow ? "yes" : "no") + ", stacker of " +
                             std::to_string(info.StackerCapacity) + ", bills " +
                             valueList(info.BillValue, 16, info.Decimals));
    });
    if (!identified) {
        CloseBLV();
        return;
    }
    const int decimals = info.Decimals;
    uint16_t mask = 0;
    for (int t = 0; t < 16; ++t)
        if (info.BillValue[t] > 0)
            mask = static_cast<uint16_t>(mask | (1u << t));
    steps.run("bill enables set", [&] {
        TBLVCurrent current{};
        for (int t = 0; t < 16; ++t) {
            current.Enable[t] = (mask >> t) & 1 ? -1 : 0;
            // Escrow is asked for exactly the enabled types, and for none if the validator has no
            // escrow.
            current.Escrow[t] = info.HasEscrow ? current.Enable[t] : 0;
        }
        if (const int32_t rc = SetBLVCurrent(&current); rc != MDB_OK)
            return Verdict::fail(error(rc));
        return readBack(c.customer, Device::BillValidator, mask);
    });
    steps.run("stacker", [&] {
        TBLVStacker s{};
        if (const int32_t rc = GetBLVStacker(&s); rc != MDB_OK)
            return Verdict::fail(error(rc));
        // Both ends are allowed: 0 is an empty stacker, and a count equal to the capacity passes
        // here and is left to the Full flag.
        if (s.Count < 0 || s.Count > info.StackerCapacity)
            return Verdict::fail("it says " + std::to_string(s.Count) + " bills in a stacker of " +
                                 std::to_string(info.StackerCapacity));
        if (s.Full)
            return Verdict::fail("the stacker is full (" + std::to_string(s.Count) + " bills)");
        return Verdict::pass(std::to_string(s.Count) + " of " +
                             std::to_string(info.StackerCapacity) + " bills");
    });
    // Without escrow a bill could not be given back, so no bill is inserted at all and a single
    // skipped step stands for the whole group.
    if (!info.HasEscrow) {
        steps.skip("bills into escrow", "the validator has no escrow");
    } else {
        for (int t = 0; t < 16; ++t) {
            if (!(mask >> t & 1))
                continue;
            const std::string value = unitsText(toUnits(info.BillValue[t], decimals), decimals);
            steps.run("bill type " + std::to_string(t) + " (" + value +
                          ") into escrow and returned",
                      [&] {
                          const int64_t before = creditUnits(decimals);
                          Verdict in = billToEscrow(c, t, value);
                          // A bill that did not reach escrow ends the step here, before a return
                          // command is sent.
                          if (in.outcome != Outcome::Passed)
                              return in;
                          if (const int32_t rc = ReturnBLVBill(); rc != MDB_OK)
                              return Verdict::fail("return: " + error(rc));
                          // The return command's MDB_OK is not enough; the validator must also
                          // report the same bill type on the returned route.
                          Verdict out = billLeftEscrow(t, kRouteReturned);
                          if (out.outcome != Outcome::Passed)
                              return out;
                          // Whatever the credit did while the bill was held, it must be back at
                          // its old value now.
                          if (const int64_t now = creditUnits(decimals); now != before)
                              return Verdict::fail("the credit is " + unitsText(now, decimals) +
                                                   " after the return, was " +
                                                   unitsText(before, decimals));
                          return Verdict::pass("held in escrow, given back");
                      });
        }
        // __builtin_ctz gives the lowest set bit, so 0x000C picks type 2. Its result is undefined
        // for zero, hence the test; -1 then stands for no type.
        const int first = mask ? __builtin_ctz(mask) : -1;
        const std::string name = "a bill stacked from escrow";
        if (first < 0) {
            steps.skip(name, "no bill type has a value");
        } else if (!c.options.allowPayout) {
            steps.skip(name, "moves money: needs --allow-payout");
        } else {
            const std::string value = unitsText(toUnits(info.BillValue[first], decimals), decimals);
            steps.run(name, [&] {
                std::string why;
                int32_t before = 0;
                // Taken before the bill goes in, so that the comparison at the end spans the whole
                // movement.
                if (!stackerCount(before, why))
                    return Verdict::fail("stacker before: " + why);
                Verdict in = billToEscrow(c, first, value);
                if (in.outcome != Outcome::Passed)
                    return in;
                if (const int32_t rc = StackBLVBill(); rc != MDB_OK)
                    return Verdict::fail("stack: " + error(rc));
                // The count is read again only after the stacked event, when the bill has left
                // escrow.
                Verdict out = billLeftEscrow(first, kRouteStacked);
                if (out.outcome != Outcome::Passed)
                    return out;
                int32_t after = 0;
                if (!stackerCount(after, why))
                    return Verdict::fail("stacker after: " + why);
                // Exactly one more bill must be counted, for example 40 -> 41; this confirms the
                // event by a second source.
                if (after != before + 1)
                    return Verdict::fail("the stacker held " + std::to_string(before) +
                                         " bills before and " + std::to_string(after) + " after");
                return Verdict::pass("bill type " + std::to_string(first) + " (" + value +
                                     "), stacker " + std::to_string(before) + " -> " +
                                     std::to_string(after));
            });
        }
    }
    // Runs whatever the earlier steps gave, so a failed bill does not leave the validator open.
    steps.run("close", [] {
        const int32_t rc = CloseBLV();
        return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
    });
}

namespace {

// Compares what was read with what came back after writing. Enable and InCashbox count as yes or
// no, so -1 and 1 are equal, while slots must match exactly. why names the first difference only.
bool sameSettings(const TTevoCurrent& a, const TTevoCurrent& b, std::string& why) {
    if (a.Cashbox != b.Cashbox) {
        why = "cash box " + std::to_string(a.Cashbox) + " became " + std::to_string(b.Cashbox);
        return false;
    }
    for (int t = 0; t < 16; ++t) {
        if ((a.Enable[t] != 0) != (b.Enable[t] != 0) ||
            (a.InCashbox[t] != 0) != (b.InCashbox[t] != 0) || a.Slot[t] != b.Slot[t]) {
            why = "coin type " + std::to_string(t) + " reads back differently";
            return false;
        }
    }
    return true;
}

} // namespace

// Differs from the other two in that the validator keeps settings of its own: they are read first
// and written back unchanged, and they decide which coins are worth offering. No step here pays
// anything out.
void checkCoinValidator(Steps& steps, CheckContext& c) {
    TTevoInfo info{};
    if (!steps.run("open", [] {
            const int32_t rc = OpenTevo();
            return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
        }))
        return;
    const bool identified = steps.run("identification and setup", [&] {
        if (const int32_t rc = GetTevoInfo(&info); rc != MDB_OK)
            return Verdict::fail(error(rc));
        if (auto p = identityProblem(c.manufacturer, info.Decimals, info.CoinValue, 16); !p.empty())
            return Verdict::fail(p);
        if (info.Slots < 1)
            return Verdict::fail("it has " + std::to_string(info.Slots) + " slots");
        // Slots are numbered from 1, so with 5 slots the cash box may be 1 to 5, and 0 is refused.
        // The slot count was tested first, which keeps this range from being empty.
        if (info.Cashbox < 1 || info.Cashbox > info.Slots)
            return Verdict::fail("the cash box slot " + std::to_string(info.Cashbox) +
                                 " is not one of its " + std::to_string(info.Slots) + " slots");
        int32_t customer = 0;
        if (const int32_t rc = GetTevoCustomer(&customer); rc != MDB_OK)
            return Verdict::fail("customer code: " + error(rc));
        return Verdict::pass(c.manufacturer + ", device '" + text(info.Serial, 13) + "', model '" +
                             text(info.Model, 13) + "', customer " + std::to_string(customer) +
                             ", " + std::to_string(info.Slots) + " slots, coins " +
                             valueList(info.CoinValue, 16, info.Decimals));
    });
    if (!identified) {
        CloseTevo();
        return;
    }
    const int decimals = info.Decimals;
    TTevoCurrent settings{};
    // Writes the settings just read, so a working validator ends up as it was. The write uses a
    // copy because the call takes a pointer it could write through, and settings must stay as read
    // for the comparison and for the coin loop below.
    const bool haveSettings = steps.run("settings read and written back", [&] {
        if (const int32_t rc = GetTevoCurrent(&settings); rc != MDB_OK)
            return Verdict::fail("read: " + error(rc));
        TTevoCurrent write = settings;
        if (const int32_t rc = SetTevoCurrent(&write); rc != MDB_OK)
            return Verdict::fail("write: " + error(rc));
        // Starts zeroed and is filled by a fresh read, so the comparison is with the validator's
        // answer and not with the data that was written.
        TTevoCurrent again{};
        if (const int32_t rc = GetTevoCurrent(&again); rc != MDB_OK)
            return Verdict::fail("read again: " + error(rc));
        std::string why;
        if (!sameSettings(settings, again, why))
            return Verdict::fail(why);
        return Verdict::pass("cash box slot " + std::to_string(settings.Cashbox));
    });
    // Expects all sixteen coin types enabled, including those without a value; the settings' own
    // Enable flags are dealt with in the loop below.
    steps.run("coin enables set",
              [&] { return readBack(c.customer, Device::CoinValidator, 0xFFFF); });
    for (int t = 0; t < 16; ++t) {
        if (info.CoinValue[t] <= 0)
            continue;
        const std::string value = unitsText(toUnits(info.CoinValue[t], decimals), decimals);
        const std::string name = "coin type " + std::to_string(t) + " (" + value + ") accepted";
        // A coin the settings refuse would just run out the waiting time, so it is skipped. If the
        // settings step failed, its flags are not relied on and each type with a value is offered.
        if (haveSettings && !settings.Enable[t]) {
            steps.skip(name, "the validator's settings do not accept this type");
            continue;
        }
        steps.run(name, [&] {
            // As with the changer, the credit is read before the coin is offered, so that the rise
            // belongs to this coin.
            const int64_t before = creditUnits(decimals);
            std::string why;
            if (!c.customer.offer(Device::CoinValidator, t, value, why))
                return Verdict::fail(why);
            TTevoPoll got{};
            const bool came = awaitEvent<TTevoPoll>(
                PollTevo, GetLastTevoPoll, c.options.insertWait,
                [&](const TTevoPoll& p) {
                    if (!(p.Status & kTevoCoin))
                        return false;
                    got = p;
                    return true;
                },
                [](const TTevoPoll& p, std::string& why) {
                    if (p.Status & kTevoSilent) {
                        why = "the coin validator stopped answering";
                        return true;
                    }
                    // A line error ends the wait; other failure codes leave it running until
                    // insertWait is over.
                    if ((p.Status & kFailure) && p.ErrorCode == MDB_ERR_IO) {
                        why = error(p.ErrorCode);
                        return true;
                    }
                    return false;
                },
                why);
            if (!came)
                return Verdict::fail(why);
            if (got.CoinType != t)
                return Verdict::fail("a coin of type " + std::to_string(got.CoinType) +
                                     " came in place of type " + std::to_string(t));
            const int64_t added = creditUnits(decimals) - before;
            // Compared in whole units, so rounding in the floating-point credit cannot turn a
            // correct coin into a failure.
            if (added != toUnits(info.CoinValue[t], decimals))
                return Verdict::fail("the credit rose by " + unitsText(added, decimals) +
                                     ", not by " + value);
            return Verdict::pass("credited " + value + ", slot " + std::to_string(got.Slot));
        });
    }
    // Reached after passed, failed and skipped coins alike, and its own result is reported as a
    // step.
    steps.run("close", [] {
        const int32_t rc = CloseTevo();
        return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
    });
}

} // namespace velt::mdbcheck
