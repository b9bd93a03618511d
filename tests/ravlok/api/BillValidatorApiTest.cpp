// The bill validator end to end: the exported operations against the simulated validator on the
// "sim" bus, as the window uses them.
#include "fixtures/ApiFixture.h"
#include "api/Library.h"
#include "sim/SimBillValidator.h"
#include "sim/SimBus.h"

#include <cstring>
#include <string>
#include <vector>

using ravlok::api::Library;
using ravlok::sim::Fault;
using ravlok::sim::SimBillValidator;
using ravlok::testkit::ApiTest;

namespace {

// Drives the bill validator operations against a simulated validator and compares what the caller
// sees (events, credit, statistics, stacker) with what the device did. The fixture opens the bus,
// scans address 6 and opens the validator, in that order. Tests then set the enables, act on the
// simulated device directly and gather the events with drain, which pairs PollBLV with
// GetLastBLVPoll until the status is zero. Most of the checks guard money: a bill adds to the
// credit once, even if it is held and then stacked or reported twice, and comes off again when it
// is returned.
constexpr uint32_t kBill = 1u << 0;
// Stands alone in Status when the poll itself failed; the reason is then in ErrorCode.
constexpr uint32_t kError = 1u << 28;
constexpr uint32_t bit(int n) {
    return 1u << n;
}

// One poll record reduced to what the tests compare. The routes used here are 0 stacked, 1 held in
// escrow, 2 returned and 4 refused. Type and route are both -1 when the event concerns no
// particular bill.
struct Event {
    uint32_t status;
    int type;
    int route;
    bool operator==(const Event&) const = default;
};

// Lets a failed comparison print readable events. The stream goes back to decimal after the
// status, or type and route would come out in hex.
std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{0x" << std::hex << e.status << std::dec << ", " << e.type << ", " << e.route
              << "}";
}

// Spreads two bit masks over the record's arrays, with -1 for on and 0 for off. current(0x0005,
// 0x0004) switches on types 0 and 2 and holds type 2 in escrow.
TBLVCurrent current(uint16_t accept, uint16_t escrow) {
    TBLVCurrent c{};
    for (int i = 0; i < 16; ++i) {
        c.Enable[i] = (accept >> i) & 1 ? -1 : 0;
        c.Escrow[i] = (escrow >> i) & 1 ? -1 : 0;
    }
    return c;
}

// Starts at -1, so a call that wrote nothing is not mistaken for an empty credit.
double credit() {
    double c = -1;
    GetMDBCredit(&c, 0);
    return c;
}

TMDBStat billStat() {
    TMDBStat s{};
    GetMDBBillStat(&s, 0);
    return s;
}

class BillValidatorApi : public ApiTest {
protected:
    // OpenBLV needs the scan of address 6 before it, or it answers MDB_ERR_NO_DEVICE. The scan
    // record is kept for the test that looks at it. The second CheckMDB runs only to explain a
    // failure.
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_EQ(OpenMDB(1), MDB_OK);
        TMDBDevice entry{};
        ASSERT_EQ(CheckMDB(6, &entry), MDB_OK) << GetMDBErrorMessage(CheckMDB(6, &entry));
        m_entry = entry;
        ASSERT_EQ(OpenBLV(), MDB_OK);
    }

    // The lock covers the lookup alone; calls on the returned reference run outside it, so the
    // tests here stay on one thread. 0x30 is bus address 6 times eight.
    SimBillValidator& device() {
        auto guard = Library::instance().lock();
        return *Library::instance().simBus()->peripheralAs<SimBillValidator>(0x30);
    }

    // A failed assertion leaves only this helper; the calling test carries on.
    void enable(uint16_t accept, uint16_t escrow) {
        TBLVCurrent c = current(accept, escrow);
        ASSERT_EQ(SetBLVCurrent(&c), MDB_OK);
    }

    // Polls as the window does until the validator has nothing more to say; every event once.
    std::vector<Event> drain(std::vector<int>* words = nullptr) {
        std::vector<Event> out;
        // The limit turns a device that keeps reporting into a failure instead of an endless loop.
        // A jam or a missing cash box lasts from poll to poll, so this must not be called while
        // one is set.
        for (int i = 0; i < 40; ++i) {
            const int word = PollBLV();
            TBLVPoll p{};
            GetLastBLVPoll(&p);
            // The end is judged by Status and not by the returned word, because a real event such
            // as a jam returns 0 as well.
            if (p.Status == 0)
                return out;
            out.push_back({p.Status, p.BillType, p.Route});
            // Appends without clearing, so two calls with the same vector give one continuous
            // list.
            if (words)
                words->push_back(word);
        }
        ADD_FAILURE() << "the validator never fell quiet";
        return out;
    }

    TMDBDevice m_entry{};
};

TEST_F(BillValidatorApi, ScanMarksItUsableAndInfoHoldsTheDevicesSetup) {
    EXPECT_NE(m_entry.Present, 0);
    EXPECT_NE(m_entry.Usable, 0);
    EXPECT_STREQ(m_entry.ManufacturerCode, "ZBV");

    // The two levels must give the same record. The features are zero at both.
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        device().setLevel(level);
        TBLVInfo info;
        // With this fill, a field the call leaves out shows up as 0x55 bytes.
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(GetBLVInfo(&info), MDB_OK);
        EXPECT_STREQ(info.Serial, SimBillValidator::kSerial);
        EXPECT_STREQ(info.Model, SimBillValidator::kModel);
        EXPECT_EQ(info.VersionMajor, 0x01);
        EXPECT_EQ(info.VersionMinor, 0x42);
        EXPECT_EQ(info.Features[0] | info.Features[1] | info.Features[2] | info.Features[3], 0);
        EXPECT_EQ(info.Country, 0x1978);
        EXPECT_EQ(info.Decimals, 2);
        EXPECT_NE(info.HasEscrow, 0);
        EXPECT_EQ(info.StackerCapacity, 500);
        // The nine values not listed are zero, so types 7 to 15 must come back without a value.
        const float values[16] = {5, 10, 20, 50, 100, 200, 500};
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(info.BillValue[i], values[i]) << "type " << i;
    }
    TMDBStat stat = billStat();
    EXPECT_FLOAT_EQ(stat.UnitValue[6], 500.0f); // the statistics know the values too
}

TEST_F(BillValidatorApi, OperationsCheckBusDeviceOpenAndRecords) {
    TBLVStacker stacker{};
    EXPECT_EQ(GetBLVStacker(&stacker), MDB_OK); // reading needs no open window
    ASSERT_EQ(CloseBLV(), MDB_OK);
    EXPECT_EQ(CloseBLV(), MDB_OK); // the window closes twice
    // Closing switched the acceptance off in the device itself, not just in the library.
    EXPECT_EQ(device().enableMask(), 0);

    TBLVCurrent c = current(0xFFFF, 0);
    TBLVPoll poll{};
    struct Case {
        const char* name;
        int result;
        int expected;
    };
    // The calls run in order while the array is built, so the last poll record describes the
    // refused PollBLV before it. The rows without a record show that a null pointer is reported
    // even though the validator is closed.
    const Case closed[] = {
        {"set", SetBLVCurrent(&c), MDB_ERR_DEVICE_NOT_OPEN},
        {"stack", StackBLVBill(), MDB_ERR_DEVICE_NOT_OPEN},
        {"return", ReturnBLVBill(), MDB_ERR_DEVICE_NOT_OPEN},
        {"reset", ResetBLV(), MDB_ERR_DEVICE_NOT_OPEN},
        {"poll word", PollBLV(), 0},
        {"last poll", GetLastBLVPoll(&poll), MDB_OK},
        {"info without record", GetBLVInfo(nullptr), MDB_ERR_NULL_POINTER},
        {"stacker without record", GetBLVStacker(nullptr), MDB_ERR_NULL_POINTER},
        {"set without record", SetBLVCurrent(nullptr), MDB_ERR_NULL_POINTER},
        {"last poll without record", GetLastBLVPoll(nullptr), MDB_ERR_NULL_POINTER},
    };
    for (const Case& k : closed)
        EXPECT_EQ(k.result, k.expected) << k.name;
    EXPECT_EQ(poll.Status, kError);
    EXPECT_EQ(poll.ErrorCode, MDB_ERR_DEVICE_NOT_OPEN);
    EXPECT_EQ(device().enableMask(), 0); // the refused set never reached the device

    CloseMDB();
    EXPECT_EQ(OpenBLV(), MDB_ERR_NOT_OPEN);
    // The word is 0 here too, so the record is the only place where the caller learns why the poll
    // failed.
    EXPECT_EQ(PollBLV(), 0);
    GetLastBLVPoll(&poll);
    EXPECT_EQ(poll.Status, kError);
    EXPECT_EQ(poll.ErrorCode, MDB_ERR_NOT_OPEN);
    ASSERT_EQ(OpenMDB(1), MDB_OK); // open, but nobody scanned address 6
    EXPECT_EQ(OpenBLV(), MDB_ERR_NO_DEVICE);
    EXPECT_NE(std::string(GetMDBErrorMessage(MDB_ERR_NO_DEVICE)).find("bill validator"),
              std::string::npos);
}

TEST_F(BillValidatorApi, SilentValidatorFailsOpenAndReadsWithItsText) {
    // Closed first, because the failure wanted is that of OpenBLV reading the setup from a silent
    // device.
    ASSERT_EQ(CloseBLV(), MDB_OK);
    device().setAnswering(false);
    EXPECT_EQ(OpenBLV(), MDB_ERR_NO_RESPONSE);
    // Open on a validator the scan found reads its setup first: that is what went unanswered.
    EXPECT_NE(
        std::string(GetMDBErrorMessage(MDB_ERR_NO_RESPONSE)).find("bill validator: SETUP failed"),
        std::string::npos);
    TBLVInfo info;
    std::memset(&info, 0x55, sizeof info);
    TBLVStacker stacker{7, 7};
    EXPECT_EQ(GetBLVInfo(&info), MDB_ERR_NO_RESPONSE);
    EXPECT_EQ(GetBLVStacker(&stacker), MDB_ERR_NO_RESPONSE);
    // Four bytes of the 0x55 fill, still in place.
    EXPECT_EQ(info.Decimals, 0x55555555); // a failed read leaves the record alone
    EXPECT_EQ(stacker.Count, 7);
    device().setAnswering(true);
    // Opening works again without another scan: the failed attempt did not drop the scanned
    // device.
    EXPECT_EQ(OpenBLV(), MDB_OK);
}

TEST_F(BillValidatorApi, EnablesReachTheDeviceHighByteFirstAndComeBackAfterReopening) {
    struct Case {
        uint16_t accept;
        uint16_t escrow;
    };
    // 0x0201 is the row that proves the byte order: swapped, it would arrive as 0x0102, while
    // 0xFFFF looks the same either way.
    for (const Case& c :
         {Case{0, 0}, Case{0xFFFF, 0xFFFF}, Case{0x0201, 0x0200}, Case{0x8000, 0}}) {
        enable(c.accept, c.escrow);
        EXPECT_EQ(device().enableMask(), c.accept);
        EXPECT_EQ(device().escrowMask(), c.escrow);
    }
    enable(0x0005, 0x0004);
    CloseBLV();
    EXPECT_EQ(device().enableMask(), 0); // nobody watches: it takes no bills
    ASSERT_EQ(OpenBLV(), MDB_OK);
    // The library keeps the last enables through the close and sends them again on opening; the
    // caller did not repeat them.
    EXPECT_EQ(device().enableMask(), 0x0005);
    EXPECT_EQ(device().escrowMask(), 0x0004);
}

// Bill type 2 is worth 20.00.
TEST_F(BillValidatorApi, BillsCountOnceAtEscrowOrStacker) {
    enum class Then { Nothing, Stack, Return };
    struct Case {
        const char* name;
        uint16_t accept, escrow;
        std::vector<int> insert;
        Then then;
        std::vector<Event> events;
        std::vector<int> words; // what PollBLV returned for each event
        double creditBefore;    // after the first events, before stacking or returning
        double creditAfter;
        int count;
        int rejects;
        int stacker;
    };
    // A held bill is credited at once, so stacking leaves 20 as it is and returning takes it to 0.
    // With the validator disabled, two inserted bills show as one event while Rejects counts both.
    // A refused bill names its type when the validator knows it (route 4); an unknown one gives
    // the bare rejection bit.
    const Case cases[] = {
        {"stacked straight away",
         0x0004,
         0,
         {2},
         Then::Nothing,
         {{kBill, 2, 0}},
         {1},
         20,
         20,
         1,
         0,
         1},
        {"held, then stacked",
         0x0004,
         0x0004,
         {2},
         Then::Stack,
         {{kBill, 2, 1}, {kBill, 2, 0}},
         {1, 1},
         20,
         20,
         1,
         0,
         1},
        {"held, then returned",
         0x0004,
         0x0004,
         {2},
         Then::Return,
         {{kBill, 2, 1}, {kBill, 2, 2}},
         {1, 1},
         20,
         0,
         0,
         0,
         0},
        {"type not enabled", 0x0008, 0, {2}, Then::Nothing, {{kBill, 2, 4}}, {1}, 0, 0, 0, 1, 0},
        {"validator disabled",
         0,
         0,
         {2, 3},
         Then::Nothing,
         {{bit(11), -1, -1}},
         {1},
         0,
         0,
         0,
         2,
         0},
        {"bill it does not know",
         0xFFFF,
         0,
         {9},
         Then::Nothing,
         {{bit(11), -1, -1}},
         {1},
         0,
         0,
         0,
         1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Credit, statistics and stacker outlive a case because the bus stays open, so they are
        // cleared before the next one.
        GetMDBCredit(nullptr, -1);
        GetMDBBillStat(nullptr, -1);
        device().setStackerCount(0);
        // The enables go out before the bills are inserted, since the device decides on a bill by
        // the masks it holds.
        enable(c.accept, c.escrow);
        for (int type : c.insert)
            device().insertBill(type);
        std::vector<int> words;
        std::vector<Event> events = drain(&words);
        EXPECT_DOUBLE_EQ(credit(), c.creditBefore);
        if (c.then == Then::Stack) {
            EXPECT_EQ(StackBLVBill(), MDB_OK);
        }
        if (c.then == Then::Return) {
            EXPECT_EQ(ReturnBLVBill(), MDB_OK);
            EXPECT_DOUBLE_EQ(credit(), c.creditAfter); // off at once, before any POLL
        }
        // Collects what stacking or returning brought about. Without such a step it finds nothing
        // and the lists stay as they are.
        const std::vector<Event> more = drain(&words);
        events.insert(events.end(), more.begin(), more.end());
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(words, c.words);
        EXPECT_DOUBLE_EQ(credit(), c.creditAfter);
        const TMDBStat stat = billStat();
        EXPECT_EQ(stat.Count[2], c.count);
        EXPECT_FLOAT_EQ(stat.TotalValue[2], 20.0f * float(c.count));
        EXPECT_EQ(stat.Rejects, c.rejects);
        TBLVStacker stacker{};
        ASSERT_EQ(GetBLVStacker(&stacker), MDB_OK);
        EXPECT_EQ(stacker.Count, c.stacker);
        EXPECT_EQ(stacker.Full, 0);
    }
}

TEST_F(BillValidatorApi, SeveralEventsInOneReplyReachTheWindowOnceInOrder) {
    enable(0xFFFF, 0xFFFF);
    // Six bytes in one reply become six events, and each PollBLV hands out one. 0x91 arrives as
    // bill type 1 held and 0x81 as the same bill stacked.
    device().queuePollBytes({0x91, 0x05, 0x81, 0x0B, 0x0D, 0x09});
    std::vector<int> words;
    const std::vector<Event> events = drain(&words);
    const std::vector<Event> expected = {{kBill, 1, 1},     {bit(5), -1, -1},  {kBill, 1, 0},
                                         {bit(11), -1, -1}, {bit(19), -1, -1}, {bit(9), -1, -1}};
    EXPECT_EQ(events, expected);
    // Bill events and the rejection return 1; the jam and the other plain conditions return 0.
    EXPECT_EQ(words, (std::vector<int>{1, 0, 1, 1, 0, 0}));
    EXPECT_DOUBLE_EQ(credit(), 10.0); // escrow, then stacked: one bill
    EXPECT_EQ(billStat().Count[1], 1);
    EXPECT_EQ(billStat().Rejects, 1);
}

TEST_F(BillValidatorApi, EscrowReportedTwiceCountsOnce) {
    enable(0x0002, 0x0002);
    device().insertBill(1);
    device().injectFault(Fault::AckLost); // our ACK of the escrow POLL reply comes too late
    const std::vector<Event> events = drain();
    // The device repeats the reply it believes was missed, so the window sees the event twice
    // while the credit and the count move once.
    EXPECT_EQ(events, (std::vector<Event>{{kBill, 1, 1}, {kBill, 1, 1}}));
    EXPECT_DOUBLE_EQ(credit(), 10.0);
    EXPECT_EQ(billStat().Count[1], 1);
}

TEST_F(BillValidatorApi, PollReplyWithABadChecksumTwiceIsCreditedOnce) {
    enable(0x0001, 0);
    device().insertBill(0);
    device().injectFault(Fault::BadChecksum, 2); // RET, then NAK: the data comes back later
    const std::vector<Event> events = drain();
    // Counts the stacked events alone, because the failed exchanges may leave other events in the
    // list. Each match adds 1.
    int stacked = 0;
    for (const Event& e : events)
        stacked += e == Event{kBill, 0, 0};
    EXPECT_EQ(stacked, 1);
    EXPECT_DOUBLE_EQ(credit(), 5.0);
}

// ESCROW moves money: after an outcome that does not show whether the device acted, the library
// polls first and sends it again only while the bill still waits.
TEST_F(BillValidatorApi, EscrowIsNeverResentBlindly) {
    struct Case {
        const char* name;
        bool stack;
        Fault fault;
        int times;
        int result;
        int carriedOut; // ESCROW commands the device acted on
        bool stillHeld;
        double credit;
        int stacker;
    };
    // After a late reply the poll finds the bill gone, so the command is not sent again and the
    // device acted once. After a lost or garbled command the bill still waits, and the second
    // sending is the one that counts. Ten refusals outlast the library's attempts: the call fails,
    // the bill stays held and its 10.00 stays in the credit.
    const Case cases[] = {
        {"stack, reply lost after it acted", true, Fault::LateReply, 1, MDB_OK, 1, false, 10, 1},
        {"return, reply lost after it acted", false, Fault::LateReply, 1, MDB_OK, 1, false, 0, 0},
        {"stack, command lost", true, Fault::Silence, 1, MDB_OK, 1, false, 10, 1},
        {"return, answer garbled, not acted", false, Fault::Garbage, 1, MDB_OK, 1, false, 0, 0},
        {"stack refused every time", true, Fault::Nak, 10, MDB_ERR_NAK, 0, true, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetMDBCredit(nullptr, -1);
        device().setStackerCount(0);
        enable(0x0002, 0x0002);
        device().insertBill(1);
        // Takes the escrow event first, so the fault set next hits the ESCROW command and not this
        // POLL.
        drain();
        // The device's counter runs on through the cases, so only the difference tells what this
        // one did.
        const int before = device().escrowCommands();
        device().injectFault(c.fault, c.times);
        EXPECT_EQ(c.stack ? StackBLVBill() : ReturnBLVBill(), c.result);
        // Drops refusals that were not used up, which would otherwise spoil the polls that follow.
        device().clearFaults();
        EXPECT_EQ(device().escrowCommands() - before, c.carriedOut);
        EXPECT_EQ(device().billInEscrow().has_value(), c.stillHeld);
        drain();
        EXPECT_DOUBLE_EQ(credit(), c.credit);
        EXPECT_EQ(device().stackerCount(), c.stacker);
        if (c.stillHeld) {
            EXPECT_EQ(ReturnBLVBill(), MDB_OK); // clean up for the next case
        }
        drain();
    }
}

TEST_F(BillValidatorApi, NoBillInEscrow) {
    EXPECT_EQ(StackBLVBill(), MDB_ERR_NO_ESCROW);
    EXPECT_EQ(ReturnBLVBill(), MDB_ERR_NO_ESCROW);
    // The device carried out no ESCROW command, so the refusal had no effect on it.
    EXPECT_EQ(device().escrowCommands(), 0);
    EXPECT_NE(std::string(GetMDBErrorMessage(MDB_ERR_NO_ESCROW)).find("escrow"), std::string::npos);
}

TEST_F(BillValidatorApi, StatusConditionsReachTheirBits) {
    using S = SimBillValidator::Status;
    // Two conditions share bit 7: a removed bill looks the same to the window whether or not it
    // had been credited. Bits 0 and 6 are missing because bills and restarts have tests of their
    // own.
    const struct {
        S status;
        uint32_t expected;
    } cases[] = {
        {S::Motor, bit(1)},
        {S::Sensor, bit(2)},
        {S::Busy, bit(3)},
        {S::RomChecksum, bit(4)},
        {S::Jammed, bit(5)},
        {S::BillRemoved, bit(7)},
        {S::CashBoxOut, bit(8)},
        {S::Disabled, bit(9)},
        {S::InvalidEscrow, bit(10)},
        {S::Rejected, bit(11)},
        {S::CreditedBillRemoved, bit(7)},
    };
    for (const auto& c : cases) {
        device().reportStatus(c.status);
        // The exact list also shows that a condition reported this way comes once and the
        // validator is quiet afterwards.
        EXPECT_EQ(drain(), (std::vector<Event>{{c.expected, -1, -1}})) << int(c.status);
    }
}

TEST_F(BillValidatorApi, JamAndCashBoxLastAndKeepBillsOut) {
    enable(0xFFFF, 0);
    device().setJammed(true);
    device().setCashBoxOut(true);
    device().insertBill(0);
    // A single poll, used in place of drain because the jam and the missing cash box never let the
    // status fall to zero.
    auto next = [] {
        PollBLV();
        TBLVPoll p{};
        GetLastBLVPoll(&p);
        return Event{p.Status, p.BillType, p.Route};
    };
    std::vector<Event> events;
    for (int i = 0; i < 7; ++i)
        events.push_back(next());
    const Event refused{kBill, 0, 4}, jam{bit(5), -1, -1}, box{bit(8), -1, -1};
    // The refused bill comes first and once; after it the two lasting conditions take turns for
    // the other six polls. Type 0 is enabled, so its refusal comes from the conditions.
    EXPECT_EQ(events, (std::vector<Event>{refused, jam, box, jam, box, jam, box}));
    // Both conditions have to end before drain, or it would run into its limit.
    device().setJammed(false);
    device().setCashBoxOut(false);
    drain();
    EXPECT_DOUBLE_EQ(credit(), 0.0);
}

TEST_F(BillValidatorApi, FullStackerShowsAndRefusesBills) {
    enable(0xFFFF, 0);
    device().setStackerCount(SimBillValidator::kStackerCapacity);
    TBLVStacker s{};
    ASSERT_EQ(GetBLVStacker(&s), MDB_OK);
    EXPECT_EQ(s.Count, 500);
    EXPECT_NE(s.Full, 0);
    // Type 3 is enabled, so the full stacker is what turns the bill away.
    device().insertBill(3);
    EXPECT_EQ(drain(), (std::vector<Event>{{kBill, 3, 4}}));
}

TEST_F(BillValidatorApi, RestartOnItsOwnSetsItUpAgain) {
    enable(0x0010, 0x0010);
    device().insertBill(4);
    drain();
    ASSERT_DOUBLE_EQ(credit(), 100.0);
    {
        // device() takes the library lock again inside this block, so the lock must allow the same
        // thread to nest it.
        auto guard = Library::instance().lock();
        device().busReset(); // a power glitch: the bill goes back, the enables are gone
    }
    ASSERT_EQ(device().enableMask(), 0);
    std::vector<int> words;
    // The poll that meets the restart also sets the validator up again: after this single event
    // the earlier masks are back without a call from the window.
    EXPECT_EQ(drain(&words), (std::vector<Event>{{bit(6), -1, -1}}));
    EXPECT_EQ(words, std::vector<int>{1}); // the credit changed: the window reads it again
    EXPECT_EQ(device().enableMask(), 0x0010);
    EXPECT_EQ(device().escrowMask(), 0x0010);
    // The 100.00 held in escrow went back with the bill, so it leaves the credit, and the library
    // forgets that a bill was waiting.
    EXPECT_DOUBLE_EQ(credit(), 0.0);
    EXPECT_EQ(StackBLVBill(), MDB_ERR_NO_ESCROW);
}

TEST_F(BillValidatorApi, ResetRunsTheInitialisationAndKeepsTheEnables) {
    enable(0x0003, 0);
    // The difference is compared, because resets from the scan and the opening may already be in
    // the count.
    const int resets = device().resets();
    EXPECT_EQ(ResetBLV(), MDB_OK);
    EXPECT_EQ(device().resets(), resets + 1);
    EXPECT_EQ(device().enableMask(), 0x0003);
    EXPECT_EQ(drain(), std::vector<Event>{}); // "just reset" belongs to the reset we asked for
}

} // namespace
