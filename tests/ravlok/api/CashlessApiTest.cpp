// The cashless readers end to end: the exported operations against the simulated readers on the
// "sim" bus, the way the reader window uses them. Assertions are on what moved at the reader
// (its card balance, the vends it counted) and on the library's statistics.
#include "api/Library.h"
#include "fixtures/ApiFixture.h"
#include "sim/SimBus.h"
#include "sim/SimCashlessReader.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using ravlok::api::Library;
using ravlok::sim::Fault;
using ravlok::sim::SimCashlessReader;
using ravlok::testkit::ApiTest;

namespace {

// A copy of one poll record. GetLastCashlessPoll hands out just the latest record, so drain keeps
// these copies to let a test look back over a whole exchange.
struct Event {
    uint32_t status;
    int state;
    float funds;
    float amount;
};

// Mode 0 reads the counters and mode -1 clears them. A failed read is reported but does not stop
// the test; the caller then sees the zeros set here.
TCashlessStat stat(int reader = 1) {
    TCashlessStat s{};
    EXPECT_EQ(GetMDBCashlessStat(reader, &s, 0), MDB_OK);
    return s;
}

class CashlessApi : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // The tests compare absolute counts, so both readers must start from zero. Clearing needs
        // no output record, hence the null pointer.
        GetMDBCashlessStat(1, nullptr, -1);
        GetMDBCashlessStat(2, nullptr, -1);
        ASSERT_EQ(OpenMDB(1), MDB_OK);
        // Both addresses are scanned, and the entries land in m_entry[0] for 2 and m_entry[1] for
        // 12. The second CheckMDB call, inside the message, runs only when the assertion fails.
        for (int a : {2, 12}) {
            TMDBDevice entry{};
            ASSERT_EQ(CheckMDB(a, &entry), MDB_OK) << GetMDBErrorMessage(CheckMDB(a, &entry));
            m_entry[a == 2 ? 0 : 1] = entry;
        }
        // Reader 2 is left closed on purpose: the rows of BadArgumentsAndWrongSteps that expect
        // MDB_ERR_DEVICE_NOT_OPEN depend on it.
        ASSERT_EQ(OpenCashless(1), MDB_OK);
    }
    void TearDown() override {
        GetMDBCashlessStat(1, nullptr, -1);
        GetMDBCashlessStat(2, nullptr, -1);
        ApiTest::TearDown();
    }

    // Works the simulated reader under the bus's lock, as the debug window does.
    void reader(const std::function<void(SimCashlessReader&)>& use, uint8_t address = 0x10) {
        // The reference is for use inside the callback only, because the lock is not held once
        // withSimBus returns. A failed assertion leaves this helper but not the test that called
        // it.
        ASSERT_TRUE(Library::instance().withSimBus(
            [&](ravlok::sim::SimBus& bus) { use(*bus.peripheralAs<SimCashlessReader>(address)); }));
    }
    template <class T> T readerValue(T (SimCashlessReader::*get)() const) {
        // The getter's result is copied out while the lock is held, so the caller can compare it
        // afterwards. If the bus cannot be reached, the value-initialised v is returned along with
        // the failure.
        T v{};
        reader([&](SimCashlessReader& r) { v = (r.*get)(); });
        return v;
    }

    // Polls as the window does until the reader has nothing more to say (a reader that owes
    // the answer to a VEND REQUEST still has).
    std::vector<Event> drain(int which = 1) {
        std::vector<Event> out;
        // The limit keeps a reader that reports something on every poll from hanging the test.
        // Quiet polls during an open VEND REQUEST use up the same 40 tries.
        for (int i = 0; i < 40; ++i) {
            PollCashless(which);
            TCashlessPoll p{};
            GetLastCashlessPoll(which, &p);
            // A zero status alone is not the end: while a vend is requested, the approval or
            // denial is still to come.
            if (p.Status == 0 && p.State != CSL_STATE_VEND_REQUESTED)
                return out;
            if (p.Status == 0)
                continue;
            // The state stored is the one after this poll, so events.back().state is where the
            // last event left the session. The list may be empty, which is why tests assert
            // has(...) before they call back().
            out.push_back({p.Status, p.State, p.Funds, p.Amount});
        }
        ADD_FAILURE() << "the reader never fell quiet";
        return out;
    }
    // Tests one status bit over all events, whatever their order. An empty list gives false.
    static bool has(const std::vector<Event>& events, uint32_t bit) {
        for (const Event& e : events)
            if (e.status & bit)
                return true;
        return false;
    }

    // Enabled, a card with the balance presented and its session open.
    void openSession(int balanceCents) {
        // The reader is enabled before the card is presented, and presentCard tells whether the
        // card was read. The drain then has to bring the session's start.
        ASSERT_EQ(EnableCashless(1, 1), MDB_OK);
        bool read = false;
        reader([&](SimCashlessReader& r) { read = r.presentCard(balanceCents); });
        ASSERT_TRUE(read);
        const auto events = drain();
        ASSERT_TRUE(has(events, CSL_STATUS_BEGIN_SESSION));
        EXPECT_EQ(events.back().state, CSL_STATE_SESSION);
        // Balances at the simulated reader are in cents while the library reports currency units:
        // 1000 becomes 10.00.
        EXPECT_FLOAT_EQ(events.back().funds, balanceCents / 100.0f);
    }

    TMDBDevice m_entry[2]{};
};

} // namespace

TEST_F(CashlessApi, ScanFindsBothReadersAndInfoHoldsTheirSetup) {
    for (const TMDBDevice& e : m_entry) {
        EXPECT_NE(e.Present, 0);
        EXPECT_NE(e.Usable, 0);
        EXPECT_STREQ(e.ManufacturerCode, "ZCR");
    }
    TCashlessInfo info;
    // The fill pattern makes any checked field that the library leaves unwritten show up as a
    // wrong value, where a zeroed record could hide it.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(GetCashlessInfo(1, &info), MDB_OK);
    EXPECT_STREQ(info.Manufacturer, "ZCR");
    EXPECT_STREQ(info.Serial, SimCashlessReader::kSerial);
    EXPECT_STREQ(info.Model, SimCashlessReader::kModel);
    EXPECT_EQ(info.Level, 2);
    EXPECT_EQ(info.ScaleFactor, 5);
    EXPECT_EQ(info.Decimals, 2);
    EXPECT_EQ(info.Country, 0x1978);
    EXPECT_EQ(info.Options, SimCashlessReader::kOptions);
    // At this point SetCashlessPrices has not yet been called in this test.
    EXPECT_FLOAT_EQ(info.MaxPrice, -1.0f);

    ASSERT_EQ(SetCashlessPrices(1, 2.50, 0.50), MDB_OK);
    // Prices reach the reader in units of its scale. Scale factor 5 with 2 decimals makes a unit
    // of 0.05, so 2.50 is sent as 50 and 0.50 as 10.
    EXPECT_EQ(readerValue(&SimCashlessReader::maxPrice), std::optional<uint16_t>(50));
    EXPECT_EQ(readerValue(&SimCashlessReader::minPrice), std::optional<uint16_t>(10));
    // 2.52 is 50.4 units and cannot be sent exactly, so it is refused, not rounded. The next call
    // is refused because its maximum lies below its minimum.
    EXPECT_EQ(SetCashlessPrices(1, 2.52, 0.50), MDB_ERR_BAD_ARGUMENT);
    EXPECT_EQ(SetCashlessPrices(1, 0.50, 2.50), MDB_ERR_BAD_ARGUMENT);
    // The refused calls must leave the earlier limits in the reader.
    EXPECT_EQ(readerValue(&SimCashlessReader::maxPrice), std::optional<uint16_t>(50));
}

TEST_F(CashlessApi, ApprovedVendIsSoldOnceAndNeverCredit) {
    openSession(1000);
    ASSERT_EQ(RequestCashlessVend(1, 1.50, 3), MDB_OK);
    auto events = drain();
    ASSERT_TRUE(has(events, CSL_STATUS_VEND_APPROVED));
    EXPECT_EQ(events.back().state, CSL_STATE_VEND_APPROVED);
    EXPECT_FLOAT_EQ(events.back().amount, 1.50f);
    // The sale is booked with this call, after the item came out; approval alone is not yet a sale
    // in the statistics.
    ASSERT_EQ(CashlessVendSuccess(1, 3), MDB_OK);
    ASSERT_EQ(CashlessSessionComplete(1), MDB_OK);
    events = drain();
    ASSERT_TRUE(has(events, CSL_STATUS_END_SESSION));
    EXPECT_EQ(events.back().state, CSL_STATE_ENABLED);

    EXPECT_EQ(readerValue(&SimCashlessReader::vendsSold), 1);
    // 1000 cents less the price of 150.
    EXPECT_EQ(readerValue(&SimCashlessReader::balance), 850);
    const TCashlessStat s = stat();
    EXPECT_EQ(s.Vends, 1);
    EXPECT_FLOAT_EQ(s.VendTotal, 1.50f);
    // Starting from -1 shows that the 0.0 below was written by the library. Card money must stay
    // out of the coin and bill credit, and out of the coin counts checked after it.
    double credit = -1;
    GetMDBCredit(&credit, 0);
    EXPECT_EQ(credit, 0.0);
    TMDBStat coins{};
    GetMDBCoinStat(&coins, 0);
    EXPECT_EQ(coins.Count[0] + coins.Count[1] + coins.Count[2], 0);
}

TEST_F(CashlessApi, DeniedFailedAndCashSale) {
    // 100 cents against a price of 150 forces the denial.
    openSession(100);
    ASSERT_EQ(RequestCashlessVend(1, 1.50, 3), MDB_OK); // more than the card holds
    auto events = drain();
    ASSERT_TRUE(has(events, CSL_STATUS_VEND_DENIED));
    EXPECT_EQ(events.back().state, CSL_STATE_VEND_DENIED);
    EXPECT_EQ(CashlessVendSuccess(1, 3), MDB_ERR_SESSION_STATE); // nothing to dispense

    // A denial does not close the session, so a second request goes out without a new card. This
    // one, at 50 cents, is within the balance.
    ASSERT_EQ(RequestCashlessVend(1, 0.50, 4), MDB_OK);
    drain();
    // The vend was approved but nothing came out. The reader gives the 50 cents back, and the
    // library counts a failure and no vend.
    ASSERT_EQ(CashlessVendFailure(1), MDB_OK);
    ASSERT_EQ(CashlessSessionComplete(1), MDB_OK);
    drain();
    EXPECT_EQ(readerValue(&SimCashlessReader::balance), 100); // refunded
    EXPECT_EQ(readerValue(&SimCashlessReader::refunds), 1);

    // A cash sale needs no session: the last one has just been completed. 1.20 is 24 units of
    // 0.05, which the reader counts as 120 cents.
    ASSERT_EQ(CashlessCashSale(1, 1.20, 7), MDB_OK);
    EXPECT_EQ(readerValue(&SimCashlessReader::cashSales), 1);
    EXPECT_EQ(readerValue(&SimCashlessReader::cashCents), 120);
    const TCashlessStat s = stat();
    EXPECT_EQ(s.Vends, 0);
    EXPECT_EQ(s.Denied, 1);
    EXPECT_EQ(s.Failed, 1);
    EXPECT_EQ(s.CashSales, 1);
    EXPECT_FLOAT_EQ(s.CashTotal, 1.20f);
    EXPECT_EQ(stat(2).CashSales, 0); // the other reader's statistics are its own
}

TEST_F(CashlessApi, LostAnswersNeverCountAVendTwiceOrLoseOne) {
    struct Row {
        const char* name;
        Fault fault;
        bool onRequest; // the fault hits VEND REQUEST's answer, else the POLL that brings 05
    };
    const Row rows[] = {
        {"VEND REQUEST answered late", Fault::LateReply, true},
        {"approval's ACK lost: the reader repeats 05", Fault::AckLost, false},
        {"approval garbled twice", Fault::BadChecksum, false},
        {"approval answered late", Fault::LateReply, false},
    };
    // Neither the reader's counters nor the statistics are cleared between rows, so each row
    // expects the running total.
    int sold = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        openSession(1000);
        // A fault strikes the reader's next answers, so the moment of injection picks the step.
        // Set before the request, it hits the answer to VEND REQUEST; set after it, as below, it
        // hits the POLL that brings the approval.
        if (r.onRequest)
            reader([&](SimCashlessReader& d) { d.injectFault(r.fault, 1); });
        // The return code is not checked because a disturbed answer may change it. The approval
        // seen by drain decides.
        RequestCashlessVend(1, 1.50, 3);
        if (!r.onRequest)
            reader([&](SimCashlessReader& d) {
                // BadChecksum is injected twice so that the repeat of the answer is spoilt as
                // well; the other faults strike once.
                d.injectFault(r.fault, r.fault == Fault::BadChecksum ? 2 : 1);
            });
        auto events = drain();
        ASSERT_TRUE(has(events, CSL_STATUS_VEND_APPROVED));
        ASSERT_EQ(CashlessVendSuccess(1, 3), MDB_OK);
        ASSERT_EQ(CashlessSessionComplete(1), MDB_OK);
        drain();
        ++sold;
        EXPECT_EQ(readerValue(&SimCashlessReader::vendRequests), sold); // never sent twice
        EXPECT_EQ(readerValue(&SimCashlessReader::vendsSold), sold);
        EXPECT_EQ(readerValue(&SimCashlessReader::outOfSequence), 0);
        EXPECT_EQ(stat().Vends, sold);
        // After the fourth row this is 6.00; a vend counted twice or lost in any row would shift
        // it.
        EXPECT_FLOAT_EQ(stat().VendTotal, 1.50f * sold);
    }
}

// A reader that never got VEND REQUEST (its answer was garbage, and it did not act) gives no
// approval: once its response time is over the library sends VEND CANCEL, and the vend is
// denied. Nothing is charged and nothing sold. This waits out the reader's 5 s.
TEST_F(CashlessApi, VendRequestNeverAnsweredIsCancelledOnce) {
    openSession(1000);
    reader([](SimCashlessReader& d) { d.injectFault(Fault::Garbage, 1); });
    RequestCashlessVend(1, 1.50, 3);
    TCashlessPoll p{};
    // Preset so that the loop condition holds before the first poll has filled the record.
    p.State = CSL_STATE_VEND_REQUESTED;
    // The pauses give the loop at least 20 s, well beyond the reader's 5 s. drain does not pause
    // between polls, so its 40 tries could be used up before the response time is over.
    for (int i = 0; i < 2000 && p.State == CSL_STATE_VEND_REQUESTED; ++i) {
        PollCashless(1);
        GetLastCashlessPoll(1, &p);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    drain();
    EXPECT_EQ(stat().Vends, 0);
    EXPECT_EQ(stat().Denied, 1);
    EXPECT_EQ(readerValue(&SimCashlessReader::vendsSold), 0);
    EXPECT_EQ(readerValue(&SimCashlessReader::balance), 1000); // nothing charged
    // The reader did not take in the request, so its own count stays at zero although the library
    // sent one.
    EXPECT_EQ(readerValue(&SimCashlessReader::vendRequests), 0);
}

TEST_F(CashlessApi, JustResetMidSessionEndsItCleanly) {
    struct Row {
        const char* name;
        bool approved; // the reader restarts after approving, else before it answered
        int vends, denied;
    };
    const Row rows[] = {
        {"after approval: the reader charged it, so it is sold", true, 1, 0},
        {"before an answer: it counts as denied", false, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears the library's statistics but not the reader's counters, so each row expects
        // absolute numbers from stat() and a difference from soldBefore at the reader.
        GetMDBCashlessStat(1, nullptr, -1);
        const int soldBefore = readerValue(&SimCashlessReader::vendsSold);
        openSession(1000);
        // With its answer held back, the reader is still owing one when it restarts.
        if (!r.approved)
            reader([](SimCashlessReader& d) { d.holdNextVend(); });
        ASSERT_EQ(RequestCashlessVend(1, 1.50, 3), MDB_OK);
        // Only the approved row may drain here. With the answer held, the state would stay at vend
        // requested and drain would run out of tries and fail.
        if (r.approved) {
            ASSERT_TRUE(has(drain(), CSL_STATUS_VEND_APPROVED));
        }
        reader([](SimCashlessReader& d) { d.restart(); });
        const auto events = drain();
        ASSERT_TRUE(has(events, CSL_STATUS_JUST_RESET));
        // Set up again and enabled as before, with no session and nothing sent out of turn.
        EXPECT_EQ(events.back().state, CSL_STATE_ENABLED);
        EXPECT_EQ(readerValue(&SimCashlessReader::state), SimCashlessReader::State::Enabled);
        EXPECT_EQ(readerValue(&SimCashlessReader::outOfSequence), 0);
        // In the approved row the vend is counted though CashlessVendSuccess has not been called:
        // the restart itself settles it as sold.
        EXPECT_EQ(stat().Vends, r.vends);
        EXPECT_EQ(stat().Denied, r.denied);
        // The vend is already settled, so a late success report must be refused; accepting it
        // would count the sale again.
        EXPECT_EQ(CashlessVendSuccess(1, 3), MDB_ERR_SESSION_STATE);
        EXPECT_EQ(readerValue(&SimCashlessReader::vendsSold) - soldBefore, r.vends);
    }
}

TEST_F(CashlessApi, CancelFromTheReaderEndsTheSession) {
    openSession(500);
    reader([](SimCashlessReader& d) { d.removeCard(); });
    const auto events = drain();
    ASSERT_TRUE(has(events, CSL_STATUS_SESSION_CANCEL));
    ASSERT_TRUE(has(events, CSL_STATUS_END_SESSION)); // SESSION COMPLETE went by itself
    EXPECT_EQ(events.back().state, CSL_STATE_ENABLED);
    // The price is valid and within the card's 5.00, so the refusal comes from the ended session
    // alone.
    EXPECT_EQ(RequestCashlessVend(1, 0.50, 1), MDB_ERR_SESSION_STATE);
}

// A reader that ends an idle session itself (its own timeout) asks for the session's end; the
// library completes it, and no vend can start in it any more.
TEST_F(CashlessApi, ReaderSessionTimeoutEndsTheSession) {
    openSession(500);
    reader([](SimCashlessReader& d) { d.setSessionTimeout(std::chrono::seconds(60)); });
    EXPECT_TRUE(drain().empty()); // not yet
    // Moves the bus's clock 61 s on, just past the 60 s limit, without a real wait. The empty
    // drain before it shows that the session did not end early.
    ASSERT_TRUE(Library::instance().withSimBus(
        [](ravlok::sim::SimBus& bus) { bus.skipTime(std::chrono::seconds(61)); }));
    const auto events = drain();
    ASSERT_TRUE(has(events, CSL_STATUS_SESSION_CANCEL));
    ASSERT_TRUE(has(events, CSL_STATUS_END_SESSION));
    EXPECT_EQ(events.back().state, CSL_STATE_ENABLED);
    // The reader's own state is checked too, so both sides must agree that the session is over.
    EXPECT_EQ(readerValue(&SimCashlessReader::state), SimCashlessReader::State::Enabled);
    EXPECT_EQ(readerValue(&SimCashlessReader::vendsSold), 0);
    EXPECT_EQ(stat().Vends, 0);
}

TEST_F(CashlessApi, MalfunctionAndRefundErrorReachTheRecord) {
    reader([](SimCashlessReader& d) { d.reportError(0x81); });
    const auto events = drain();
    // Fatal, because the next line reads events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].status & CSL_STATUS_MALFUNCTION);
    TCashlessPoll p{};
    reader([](SimCashlessReader& d) { d.reportError(0x42); });
    // Polled by hand, since Event does not carry ReaderError and the quiet poll that ends a drain
    // would replace the record.
    PollCashless(1);
    GetLastCashlessPoll(1, &p);
    EXPECT_EQ(p.ReaderError, 0x42);

    openSession(500);
    // Set before the failure is reported, so that the refund it triggers goes wrong. The failed
    // vend and the failed refund are counted separately, one each.
    reader([](SimCashlessReader& d) { d.failRefunds(true); });
    ASSERT_EQ(RequestCashlessVend(1, 1.00, 1), MDB_OK);
    drain();
    ASSERT_EQ(CashlessVendFailure(1), MDB_OK);
    drain();
    EXPECT_EQ(stat().Failed, 1);
    EXPECT_EQ(stat().RefundErrors, 1);
}

TEST_F(CashlessApi, RevalueOnALevelTwoReader) {
    openSession(1000);
    // The limit is not returned by this call; it arrives with a later poll as that event's amount.
    ASSERT_EQ(RequestCashlessRevalueLimit(1), MDB_OK);
    auto events = drain();
    ASSERT_TRUE(has(events, CSL_STATUS_REVALUE_LIMIT));
    EXPECT_FLOAT_EQ(events.back().amount, 40.0f);
    ASSERT_EQ(RevalueCashless(1, 5.00), MDB_OK);
    events = drain();
    ASSERT_TRUE(has(events, CSL_STATUS_REVALUE_APPROVED));
    // 1000 cents plus the 5.00 that was loaded.
    EXPECT_EQ(readerValue(&SimCashlessReader::balance), 1500);
    EXPECT_EQ(stat().Revalues, 1);
    EXPECT_FLOAT_EQ(stat().RevalueTotal, 5.0f);
}

TEST_F(CashlessApi, BadArgumentsAndWrongSteps) {
    TCashlessInfo info{};
    TCashlessPoll poll{};
    struct Row {
        const char* name;
        std::function<int32_t()> call;
        int32_t code;
    };
    // The rows run with reader 1 open but without a session, and reader 2 closed. Some fix the
    // order of checks: "stat mode" also passes a null pointer yet must report the bad mode, and
    // "negative price" must be refused for its price before the missing session is noticed. 1.01
    // is 20.2 units of 0.05, and item 70000 does not fit in 16 bits.
    const Row rows[] = {
        {"reader 0", [] { return OpenCashless(0); }, MDB_ERR_BAD_ARGUMENT},
        {"reader 3", [] { return EnableCashless(3, 1); }, MDB_ERR_BAD_ARGUMENT},
        {"null info", [] { return GetCashlessInfo(1, nullptr); }, MDB_ERR_NULL_POINTER},
        {"null poll", [] { return GetLastCashlessPoll(1, nullptr); }, MDB_ERR_NULL_POINTER},
        {"null stat", [] { return GetMDBCashlessStat(1, nullptr, 0); }, MDB_ERR_NULL_POINTER},
        {"stat mode", [] { return GetMDBCashlessStat(1, nullptr, 3); }, MDB_ERR_BAD_ARGUMENT},
        {"vend without session", [] { return RequestCashlessVend(1, 1.0, 1); },
         MDB_ERR_SESSION_STATE},
        {"negative price", [] { return RequestCashlessVend(1, -1.0, 1); }, MDB_ERR_BAD_ARGUMENT},
        {"NaN price", [] { return CashlessCashSale(1, std::nan(""), 1); }, MDB_ERR_BAD_ARGUMENT},
        {"cash sale off the scale", [] { return CashlessCashSale(1, 1.01, 1); },
         MDB_ERR_BAD_ARGUMENT},
        {"item out of range", [] { return CashlessCashSale(1, 1.00, 70000); },
         MDB_ERR_BAD_ARGUMENT},
        {"success without approval", [] { return CashlessVendSuccess(1, 1); },
         MDB_ERR_SESSION_STATE},
        {"reader 2 not opened", [] { return EnableCashless(2, 1); }, MDB_ERR_DEVICE_NOT_OPEN},
        {"reader 2 info before open", [&] { return GetCashlessInfo(2, &info); },
         MDB_ERR_DEVICE_NOT_OPEN},
        {"reader 2 prices before open", [] { return SetCashlessPrices(2, 2.00, 0.50); },
         MDB_ERR_DEVICE_NOT_OPEN},
        {"reader 2 reset before open", [] { return ResetCashless(2); }, MDB_ERR_DEVICE_NOT_OPEN},
        {"info", [&] { return GetCashlessInfo(1, &info); }, MDB_OK},
        {"last poll", [&] { return GetLastCashlessPoll(1, &poll); }, MDB_OK},
    };
    // Non-fatal, so one wrong code does not hide the rows after it; the row's name identifies the
    // failure.
    for (const Row& r : rows)
        EXPECT_EQ(r.call(), r.code) << r.name;
    // The refused cash sales must be stopped in the library, before anything is counted at the
    // reader.
    EXPECT_EQ(readerValue(&SimCashlessReader::cashSales), 0);
}
