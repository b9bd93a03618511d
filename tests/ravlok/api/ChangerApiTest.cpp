// The change giver end to end: the exported operations against the simulated changer on the
// "sim" bus, as the windows use them.
#include "fixtures/ApiFixture.h"
#include "api/Library.h"
#include "devices/ChangerSession.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using ravlok::api::Library;
using ravlok::devices::ChangerSession;
using ravlok::sim::Fault;
using ravlok::sim::SimChanger;
using ravlok::testkit::ApiTest;

namespace {

constexpr uint32_t bit(int n) {
    return 1u << n;
}
constexpr uint32_t kManual = bit(0), kCoin = bit(1), kEscrow = bit(2), kBusy = bit(3),
                   kSlug = bit(14), kReject = bit(15), kNoResponse = bit(16), kError = bit(28);

struct Event {
    uint32_t status;
    int coinType;
    int tubeCount;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{0x" << std::hex << e.status << std::dec << ", " << e.coinType << ", "
              << e.tubeCount << "}";
}

double credit() {
    double c = -1;
    GetMDBCredit(&c, 0);
    return c;
}

TMDBStat coinStat() {
    TMDBStat s{};
    GetMDBCoinStat(&s, 0);
    return s;
}

TCHGCurrent enables(uint16_t types) {
    TCHGCurrent c{};
    for (int i = 0; i < 16; ++i)
        c.Enable[i] = (types >> i) & 1 ? -1 : 0;
    return c;
}

class ChangerApi : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_EQ(OpenMDB(1), MDB_OK);
    }

    // The scan and the window's open, with the simulated changer set up first by `prepare`.
    void start(void (*prepare)(SimChanger&) = nullptr) {
        if (prepare)
            prepare(device());
        TMDBDevice entry{};
        ASSERT_EQ(CheckMDB(1, &entry), MDB_OK) << GetMDBErrorMessage(CheckMDB(1, &entry));
        ASSERT_NE(entry.Usable, 0);
        EXPECT_STREQ(entry.ManufacturerCode, "QVX");
        ASSERT_EQ(OpenCHG(), MDB_OK);
        session().setPayoutPollInterval(std::chrono::milliseconds(0));
        session().setRecoveryInterval(std::chrono::milliseconds(0));
        // Each event once: the hold that keeps a condition in view has a test of its own.
        session().conditionHold() = ravlok::devices::ChangerConditionHold(0);
    }

    SimChanger& device() {
        auto guard = Library::instance().lock();
        return *Library::instance().simBus()->peripheralAs<SimChanger>(0x08);
    }
    ChangerSession& session() {
        auto guard = Library::instance().lock();
        return *Library::instance().sessionAs<ChangerSession>(1);
    }

    void enable(uint16_t types) {
        TCHGCurrent c = enables(types);
        ASSERT_EQ(SetCHGCurrent(&c), MDB_OK);
    }

    // Polls as the window does until the changer has nothing more to say: every event once.
    std::vector<Event> drain(std::vector<int32_t>* results = nullptr,
                             std::vector<int32_t>* errors = nullptr) {
        std::vector<Event> out;
        for (int i = 0; i < 40; ++i) {
            const int32_t r = PollCHG();
            TCHGPoll p{};
            EXPECT_EQ(GetLastCHGPoll(&p), MDB_OK);
            if (p.Status == 0 && r == 0)
                break;
            out.push_back({static_cast<uint32_t>(p.Status), p.CoinType, p.TubeCount});
            if (results)
                results->push_back(r);
            if (errors)
                errors->push_back(p.ErrorCode);
        }
        return out;
    }

    TCHGTubeStat tubes() {
        TCHGTubeStat t{};
        EXPECT_EQ(GetCHGTubeStat(&t), MDB_OK);
        return t;
    }
};

TEST_F(ChangerApi, ScanAndInfoDescribeTheChanger) {
    TCHGInfo info;
    EXPECT_EQ(GetCHGInfo(&info), MDB_ERR_NO_DEVICE); // not scanned yet
    TMDBDevice entry{};
    ASSERT_EQ(CheckMDB(1, &entry), MDB_OK);
    EXPECT_EQ(GetCHGInfo(&info), MDB_ERR_DEVICE_NOT_OPEN);
    ASSERT_EQ(OpenCHG(), MDB_OK);
    EXPECT_EQ(GetCHGInfo(nullptr), MDB_ERR_NULL_POINTER);

    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(GetCHGInfo(&info), MDB_OK);
    EXPECT_STREQ(info.Serial, "000004711032");
    EXPECT_STREQ(info.Model, "CG6-32D");
    EXPECT_EQ(info.VersionMajor, 0x01);
    EXPECT_EQ(info.VersionMinor, 0x05);
    const uint8_t features[4] = {0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(info.Features, features, 4), 0);
    EXPECT_EQ(info.Country, 0x1978);
    EXPECT_EQ(info.Decimals, 2);
    EXPECT_FLOAT_EQ(info.LeastCoin, 0.05f);
    const float values[16] = {0.05f, 0.10f, 0.20f, 0.50f, 1.00f, 2.00f};
    for (int t = 0; t < 16; ++t) {
        EXPECT_FLOAT_EQ(info.CoinValue[t], values[t]) << t;
        EXPECT_EQ(info.TubePresent[t] != 0, t < 6) << t;
    }
    // The statistics know each coin's value before the first coin comes.
    EXPECT_FLOAT_EQ(coinStat().UnitValue[5], 2.00f);
}

TEST_F(ChangerApi, CoinsAndStatusEventsReachTheWindowOnceEach) {
    start();
    enable(0x003F);
    EXPECT_EQ(device().coinEnables(), 0x003F);
    EXPECT_EQ(device().manualEnables(), 0x003F); // manual dispense follows the enables

    SimChanger& d = device();
    {
        auto guard = Library::instance().lock();
        d.insertCoin(3); // 0.50 to its tube: 25 -> 26
        d.insertCoin(5); // 2.00: 15 -> 16
        d.rejectCoin(2); // routing 11
        d.insertSlug();
        d.pressEscrowLever();
        d.dispenseByHand(0);  // 40 -> 39
        d.reportStatus(0x07); // tube jam
    }
    std::vector<int32_t> results;
    std::vector<int32_t> errors;
    const std::vector<Event> events = drain(&results, &errors);
    const std::vector<Event> expected = {
        {kCoin, 3, 26},
        {kCoin | kReject | kSlug | kEscrow, 5, 16},
        {kManual | kError, 0, 39},
    };
    EXPECT_EQ(events, expected);
    // Bit 1 of PollCHG: only the call whose reply moved the credit.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0] & kCoin, kCoin);
    EXPECT_EQ(results[1] & kCoin, 0u);
    EXPECT_EQ(results[2] & kCoin, 0u);

    EXPECT_DOUBLE_EQ(credit(), 2.50);
    const TMDBStat s = coinStat();
    EXPECT_EQ(s.Count[3], 1);
    EXPECT_EQ(s.Count[5], 1);
    EXPECT_FLOAT_EQ(s.TotalValue[5], 2.00f);
    EXPECT_EQ(s.Rejects, 2); // the returned coin and the slug
    EXPECT_EQ(errors, (std::vector<int32_t>{0, 0, MDB_ERR_TUBE_JAM}));
    EXPECT_STREQ(GetMDBErrorMessage(MDB_ERR_TUBE_JAM),
                 "Tube jam: a coin is stuck in a payout tube; clear the tube");
}

TEST_F(ChangerApi, AReportedConditionStaysInViewUntilSomethingElseHappens) {
    start();
    enable(0x0018);
    session().conditionHold() = ravlok::devices::ChangerConditionHold();
    {
        auto guard = Library::instance().lock();
        device().reportStatus(0x0C); // coin jam, said once
    }
    // The window clears its error panel on every tick: the quiet polls after it keep saying it.
    for (int tick = 0; tick < 3; ++tick) {
        PollCHG();
        TCHGPoll p{};
        ASSERT_EQ(GetLastCHGPoll(&p), MDB_OK);
        EXPECT_EQ(static_cast<uint32_t>(p.Status), kError) << tick;
        EXPECT_EQ(p.ErrorCode, MDB_ERR_COIN_JAM) << tick;
    }
    // A coin is news: it shows without the jam (whose error step would clear the coin's mark),
    // and the jam is not brought back after it.
    {
        auto guard = Library::instance().lock();
        device().insertCoin(3);
    }
    EXPECT_EQ(drain(), (std::vector<Event>{{kCoin, 3, 26}}));
}

TEST_F(ChangerApi, CoinRoutingAndTubeFlags) {
    start();
    enable(0x0007);
    {
        auto guard = Library::instance().lock();
        device().setTubeCount(0, device().tubeCapacity(0)); // full: coins go to the cash box
        device().setTubeFault(2, true);
        device().insertCoin(0);
        device().insertCoin(4); // not enabled: given back
    }
    EXPECT_EQ(drain(), (std::vector<Event>{{kCoin | kReject, 0, 100}}));
    EXPECT_DOUBLE_EQ(credit(), 0.05); // the cash box coin counts, the returned one does not

    const TCHGTubeStat t = tubes();
    EXPECT_EQ(t.Count[0], 100);
    EXPECT_NE(t.Full[0], 0);
    EXPECT_EQ(t.Fault[0], 0);
    EXPECT_NE(t.Full[2], 0);
    EXPECT_NE(t.Fault[2], 0); // full with a count of 0: a bad tube
    EXPECT_EQ(t.Count[1], 35);
    EXPECT_EQ(t.Full[1], 0);
    EXPECT_EQ(t.Count[6], 0);
}

TEST_F(ChangerApi, DispenseCoinsChecksEveryTubeBeforePaying) {
    start();
    TCHGDispense ask{};
    ask.Number[0] = 20; // more than 15: two DISPENSE commands
    ask.Number[3] = 2;
    ASSERT_EQ(DispenseCHGCoins(&ask), MDB_OK) << GetMDBErrorMessage(DispenseCHGCoins(&ask));
    EXPECT_EQ(device().dispenses(), 3);
    EXPECT_EQ(device().tubeCount(0), 20);
    EXPECT_EQ(device().tubeCount(3), 23);
    EXPECT_DOUBLE_EQ(credit(), 0); // paying coins by number leaves the credit alone
    EXPECT_TRUE(drain().empty());  // the payout's busy replies are not the window's events

    const struct {
        const char* name;
        int type;
        int number;
        int result;
        const char* says;
    } refused[] = {
        {"too few in the tube", 5, 16, MDB_ERR_TUBE_EMPTY, "16 asked, 15 in the tube"},
        {"no tube", 7, 1, MDB_ERR_TUBE_EMPTY, "has no tube"},
        {"negative", 1, -1, MDB_ERR_BAD_ARGUMENT, "cannot be paid out"},
    };
    for (const auto& c : refused) {
        TCHGDispense r{};
        r.Number[0] = 1; // would be payable: nothing may come out all the same
        r.Number[c.type] = c.number;
        EXPECT_EQ(DispenseCHGCoins(&r), c.result) << c.name;
        EXPECT_NE(std::string(GetMDBErrorMessage(c.result)).find(c.says), std::string::npos)
            << c.name << ": " << GetMDBErrorMessage(c.result);
    }
    EXPECT_EQ(device().dispenses(), 3);
    EXPECT_EQ(device().tubeCount(0), 20);
    EXPECT_EQ(DispenseCHGCoins(nullptr), MDB_ERR_NULL_POINTER);
}

TEST_F(ChangerApi, ALostDispenseAnswerIsCheckedBeforeAnyResend) {
    // The answer to a DISPENSE is lost. Not carried out: the tubes show nothing paid, so it goes
    // once more. Carried out: a resend would pay twice.
    start();
    for (bool carriedOut : {false, true}) {
        const int before = device().tubeCount(1);
        const int commands = device().dispenses();
        {
            auto guard = Library::instance().lock();
            device().dropNextDispenseAnswer(carriedOut);
        }
        TCHGDispense ask{};
        ask.Number[1] = 3;
        EXPECT_EQ(DispenseCHGCoins(&ask), MDB_OK) << carriedOut;
        EXPECT_EQ(device().tubeCount(1), before - 3) << carriedOut;
        EXPECT_EQ(device().dispenses() - commands, carriedOut ? 1 : 2) << carriedOut;
    }
}

TEST_F(ChangerApi, DispenseValuePaysWhatItCanAndHandsBackWhatItPaid) {
    const struct {
        const char* name;
        bool level3;
        std::array<int, 6> fill;
        double amount;
        bool force;
        int result;
        double paid;
        std::array<int, 6> left;
    } cases[] = {
        {"payout command, exact",
         true,
         {9, 9, 9, 9, 9, 9},
         3.35,
         false,
         MDB_OK,
         3.35,
         {8, 8, 8, 9, 8, 8}},
        {"no whole unit",
         true,
         {9, 9, 9, 9, 9, 9},
         0.03,
         false,
         MDB_ERR_CANNOT_PAY_EXACT,
         0,
         {9, 9, 9, 9, 9, 9}},
        {"no whole unit, forced",
         true,
         {9, 9, 9, 9, 9, 9},
         0.13,
         true,
         MDB_OK,
         0.10,
         {9, 8, 9, 9, 9, 9}},
        {"tubes cannot make it",
         true,
         {0, 0, 3, 1, 0, 0},
         0.30,
         false,
         MDB_ERR_CANNOT_PAY_EXACT,
         0,
         {0, 0, 3, 1, 0, 0}},
        {"more than the tubes hold, forced",
         true,
         {1, 1, 0, 0, 0, 0},
         5.00,
         true,
         MDB_OK,
         0.15,
         {0, 0, 0, 0, 0, 0}},
        {"by DISPENSE, no payout command",
         false,
         {0, 0, 3, 1, 0, 0},
         0.60,
         false,
         MDB_OK,
         0.60,
         {0, 0, 0, 1, 0, 0}},
        {"by DISPENSE, more than 15 of a type",
         false,
         {0, 0, 0, 0, 0, 20},
         34.00,
         false,
         MDB_OK,
         34.00,
         {0, 0, 0, 0, 0, 3}},
    };
    for (const auto& c : cases) {
        {
            auto guard = Library::instance().lock();
            device().setAlternativePayout(c.level3);
            for (int t = 0; t < 6; ++t)
                device().setTubeCount(t, c.fill[static_cast<size_t>(t)]);
        }
        start();
        ASSERT_EQ(session().alternativePayout(), c.level3) << c.name;
        GetMDBCredit(nullptr, -1);
        // Credit from coins first, then the payout takes off what it paid and never goes below 0.
        enable(0x0020);
        {
            auto guard = Library::instance().lock();
            device().insertCoin(5);
        }
        drain();
        {
            auto guard = Library::instance().lock();
            device().setTubeCount(5, c.fill[5]);
        }
        double amount = c.amount;
        EXPECT_EQ(DispenseCHGValue(&amount, c.force ? -1 : 0), c.result)
            << c.name << ": " << GetMDBErrorMessage(c.result);
        EXPECT_NEAR(amount, c.paid, 1e-9) << c.name;
        EXPECT_NEAR(credit(), std::max(0.0, 2.00 - c.paid), 1e-9) << c.name;
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(device().tubeCount(t), c.left[static_cast<size_t>(t)]) << c.name << " " << t;
        EXPECT_EQ(device().payouts() > 0, c.level3 && c.paid > 0) << c.name;
        CloseMDB();
        ASSERT_EQ(OpenMDB(1), MDB_OK);
    }
    start();
    double amount = 1;
    EXPECT_EQ(DispenseCHGValue(nullptr, 0), MDB_ERR_NULL_POINTER);
    amount = -1;
    EXPECT_EQ(DispenseCHGValue(&amount, -1), MDB_ERR_BAD_ARGUMENT);
    EXPECT_EQ(amount, 0);
}

TEST_F(ChangerApi, DisplayTextTravelsInPagesAndIsChecked) {
    start();
    EXPECT_EQ(SetCHGDisplay(0x80, 5, 0, "Hello"), MDB_OK);
    EXPECT_EQ(device().displayLine(), "    Hello" + std::string(23, ' '));
    EXPECT_EQ(SetCHGDisplay(0x02, 1, 0, "Ab"), MDB_OK); // no clear: written over
    EXPECT_EQ(device().displayLine(), "Ab  Hello" + std::string(23, ' '));
    EXPECT_TRUE(device().displayFlashing());

    // 100 characters take four pages; the line shows what fits.
    std::string longText;
    for (int i = 0; i < 100; ++i)
        longText += static_cast<char>('a' + i % 26);
    EXPECT_EQ(SetCHGDisplay(0x80, 1, 0, longText.c_str()), MDB_OK);
    EXPECT_EQ(device().displayLine(), longText.substr(0, 32));
    // Scrolling text moves through the line.
    EXPECT_EQ(SetCHGDisplay(0x81, 1, 0, longText.c_str()), MDB_OK);
    {
        auto guard = Library::instance().lock();
        device().advanceScroll();
    }
    EXPECT_EQ(device().displayLine(), longText.substr(1, 32));
    EXPECT_EQ(SetCHGDisplay(0x80, 1, 0, ""), MDB_OK);
    EXPECT_EQ(device().displayLine(), std::string(32, ' '));

    const std::string tooLong(256, 'x');
    const std::string longest(255, 'y');
    const struct {
        const char* name;
        int result;
        int expected;
    } cases[] = {
        {"255 characters", SetCHGDisplay(0, 1, 0, longest.c_str()), MDB_OK},
        {"256 characters", SetCHGDisplay(0, 1, 0, tooLong.c_str()), MDB_ERR_BAD_ARGUMENT},
        {"no text", SetCHGDisplay(0, 1, 0, nullptr), MDB_ERR_NULL_POINTER},
        {"unknown attribute", SetCHGDisplay(0x04, 1, 0, "x"), MDB_ERR_BAD_ARGUMENT},
        {"column 0", SetCHGDisplay(0, 0, 0, "x"), MDB_ERR_BAD_ARGUMENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
    EXPECT_EQ(device().displayLine(), std::string(32, 'y'));

    CloseMDB();
    ASSERT_EQ(OpenMDB(1), MDB_OK);
    start([](SimChanger& d) { d.setDisplay(false); });
    EXPECT_EQ(SetCHGDisplay(0, 1, 0, "x"), MDB_ERR_UNSUPPORTED);
}

TEST_F(ChangerApi, ReplyFaultsCreditACoinOnce) {
    // A bad CHK once: RET brings the same data. Twice: NAK, and the next POLL brings it again.
    for (int badChecksums : {1, 2}) {
        start();
        enable(0x0001);
        GetMDBCredit(nullptr, -1);
        {
            auto guard = Library::instance().lock();
            device().insertCoin(0);
            device().injectFault(Fault::BadChecksum, badChecksums);
        }
        const std::vector<Event> events = drain();
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [](const Event& e) { return e.status & kCoin; }),
                  1)
            << badChecksums;
        EXPECT_DOUBLE_EQ(credit(), 0.05) << badChecksums;
        CloseMDB();
        ASSERT_EQ(OpenMDB(1), MDB_OK);
    }
}

TEST_F(ChangerApi, SilenceRestartAndDeviceFaults) {
    start();
    enable(0x0003);
    Library::instance().link()->setNonResponseTime(0x08, std::chrono::milliseconds(1));
    {
        auto guard = Library::instance().lock();
        device().setAnswering(false);
    }
    PollCHG(); // silent: not yet longer than the non-response time
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    PollCHG();
    TCHGPoll p{};
    ASSERT_EQ(GetLastCHGPoll(&p), MDB_OK);
    EXPECT_EQ(static_cast<uint32_t>(p.Status), kNoResponse);

    // Back again: the next poll starts it anew, with the enables it had.
    {
        auto guard = Library::instance().lock();
        device().setAnswering(true);
        device().busReset();
    }
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(device().coinEnables(), 0x0003);

    // A reset of its own in the middle of work: set up again, and the window hears of it.
    {
        auto guard = Library::instance().lock();
        device().busReset();
    }
    PollCHG();
    TCHGPoll reset{};
    ASSERT_EQ(GetLastCHGPoll(&reset), MDB_OK);
    EXPECT_EQ(static_cast<uint32_t>(reset.Status), kError);
    EXPECT_EQ(reset.ErrorCode, MDB_ERR_DEVICE_RESET);
    EXPECT_TRUE(drain().empty());
    EXPECT_NE(std::string(GetMDBErrorMessage(MDB_ERR_DEVICE_RESET)).find("reset itself"),
              std::string::npos);
    EXPECT_EQ(device().coinEnables(), 0x0003);
}

TEST_F(ChangerApi, OpenCloseAndReset) {
    start();
    enable(0x0005);
    EXPECT_EQ(CloseCHG(), MDB_OK);
    EXPECT_EQ(device().coinEnables(), 0); // closed: no coins are taken
    EXPECT_EQ(PollCHG(), 0);
    TCHGPoll p{};
    EXPECT_EQ(GetLastCHGPoll(&p), MDB_ERR_DEVICE_NOT_OPEN);
    ASSERT_EQ(OpenCHG(), MDB_OK);
    EXPECT_EQ(device().coinEnables(), 0x0005); // the choice comes back with the window
    ASSERT_EQ(ResetCHG(), MDB_OK);
    EXPECT_EQ(device().coinEnables(), 0x0005);
    EXPECT_TRUE(drain().empty()); // the "just reset" of our own RESET is no event
}

} // namespace
