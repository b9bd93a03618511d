// The money and the time of each call on a line that misbehaves the way real devices do: a tube
// that holds more coins than TUBE STATUS can say, a payout that never ends, an answer that comes
// after the library gave up, a validator busy for seconds, a flood, a silent bus. The assertions
// look at what moved (coins out at the peer, bills stacked, the credit, the commands the peer saw),
// not at what the library says it did.
#include "Ravlok32.h"
#include "api/Library.h"
#include "fixtures/ApiFixture.h"
#include "peer/MdbPeer.h"
#include "peer/PeerDevices.h"
#include "peer/PeerDrive.h"
#include "sim/SimBus.h"
#include "sim/SimPeripheral.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace ravlok::testkit;
using namespace std::chrono_literals;

constexpr double kCent = 1e-6;

std::string testName(std::string name) {
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// A peer on a tcp: line and the library's bus open on it.
class MisbehavingLine : public ApiTest {
protected:
    MdbPeer& connect(std::unique_ptr<PeerDevice> device) {
        m_peer = std::make_unique<MdbPeer>(std::move(device), FaultPlan{});
        writePortMap("[Ports]\nCOM9=tcp:127.0.0.1:" + std::to_string(m_peer->port()) + "\n");
        EXPECT_EQ(OpenMDB(9), MDB_OK);
        return *m_peer;
    }

    // Scanned, opened, coins on, and the coins of the first enable counted.
    MdbPeer& startChanger(const ChangerConfig& config) {
        MdbPeer& peer = connect(std::make_unique<PeerChanger>(config));
        EXPECT_EQ(check(1), MDB_OK);
        EXPECT_EQ(OpenCHG(), MDB_OK);
        EXPECT_EQ(enableAllCoins(), MDB_OK);
        EXPECT_EQ(pollChanger(4), MDB_OK);
        peer.settle();
        EXPECT_FALSE(peer.hasEvents());
        EXPECT_NEAR(credit(), peer.reportedValue(), kCent);
        return peer;
    }

    // Scanned and opened; with bills on, the first bill waits in escrow and is counted.
    MdbPeer& startBillValidator(const BillValidatorConfig& config, bool billsOn) {
        MdbPeer& peer = connect(std::make_unique<PeerBillValidator>(config));
        EXPECT_EQ(check(6), MDB_OK);
        EXPECT_EQ(OpenBLV(), MDB_OK);
        if (billsOn) {
            EXPECT_EQ(enableAllBills(), MDB_OK);
            EXPECT_EQ(pollBillValidator(3), MDB_OK);
            peer.settle();
            EXPECT_NEAR(credit(), PeerBillValidator::kInsertedValue, kCent);
        }
        return peer;
    }

    MdbPeer& startCoinValidator() {
        MdbPeer& peer = connect(std::make_unique<PeerCoinValidator>());
        EXPECT_EQ(check(15), MDB_OK);
        EXPECT_EQ(OpenTevo(), MDB_OK);
        return peer;
    }

private:
    std::unique_ptr<MdbPeer> m_peer;
};

// ---- A: what a payout paid, when the tube holds more coins than TUBE STATUS says

enum class Route { Coins, ValueByDispense, ValueOnLevel2, ValueByPayout };

struct PayoutRow {
    Route route;
    PeerFault fault; // on the DISPENSE or PAYOUT that pays
};

const char* routeName(Route r) {
    switch (r) {
    case Route::Coins:
        return "DispenseCHGCoins";
    case Route::ValueByDispense:
        return "DispenseCHGValue by DISPENSE";
    case Route::ValueOnLevel2:
        return "DispenseCHGValue on level 2";
    case Route::ValueByPayout:
        return "DispenseCHGValue by PAYOUT";
    }
    return "?";
}

void PrintTo(const PayoutRow& r, std::ostream* os) {
    *os << routeName(r.route) << ", " << faultName(r.fault);
}

class CappedTube : public MisbehavingLine, public testing::WithParamInterface<PayoutRow> {};

// Four 2.00 coins from a tube of 300, which TUBE STATUS reports as 255 before and after; the
// credit holds 11.20 first, so that a debit of 8.00 shows whole.
TEST_P(CappedTube, PaysAtMostWhatWasAskedAndReportsWhatCameOut) {
    const PayoutRow& row = GetParam();
    ChangerConfig config;
    config.tubes = {5, 5, 5, 5, 0, 300};
    config.extraTwoEuros = 5;
    config.alternativePayout = row.route == Route::ValueByPayout;
    config.level = row.route == Route::ValueOnLevel2 ? 2 : 3;
    MdbPeer& peer = startChanger(config);
    const std::vector<uint8_t> command = row.route == Route::ValueByPayout
                                             ? std::vector<uint8_t>{0x0F, 0x02}
                                             : std::vector<uint8_t>{0x0D};
    peer.arm(FaultPlan(command, 1, row.fault));

    const double before = credit();
    double amount = 8.00;
    int result = MDB_OK;
    if (row.route == Route::Coins) {
        TCHGDispense ask{};
        ask.Number[5] = 4;
        result = DispenseCHGCoins(&ask);
    } else {
        result = DispenseCHGValue(&amount, 0);
    }
    peer.settle();
    const double debit = before - credit();
    const auto [coins, cents] = peer.inspect<PeerChanger>(
        [](PeerChanger& c) { return std::pair(c.coinsOut(), c.centsOut()); });
    const double out = cents / 100.0;
    EXPECT_TRUE(peer.faultPlayed()) << "the payout command never came";

    EXPECT_LE(coins, 4) << "more coins came out than asked";
    if (row.fault == PeerFault::None || result == MDB_OK) {
        EXPECT_EQ(coins, 4) << "result " << result << ": " << GetMDBErrorMessage(result);
    }
    if (row.fault == PeerFault::None) {
        EXPECT_EQ(result, MDB_OK) << GetMDBErrorMessage(result);
    }
    if (row.route == Route::Coins) {
        EXPECT_NEAR(debit, 0, kCent); // paying by number leaves the credit alone
        return;
    }
    // *amount, the result and the credit come from one figure: what came out, or, where the
    // library cannot know it, no more than that and a failure.
    EXPECT_NEAR(debit, amount, kCent);
    EXPECT_LE(amount, out + kCent);
    if (std::abs(amount - out) > kCent) {
        EXPECT_NE(result, MDB_OK) << "*amount " << amount << " while " << out << " came out";
    }
    if (row.fault == PeerFault::None) {
        EXPECT_NEAR(amount, 8.00, kCent);
    }
}

std::vector<PayoutRow> payoutRows() {
    std::vector<PayoutRow> rows;
    for (Route r :
         {Route::Coins, Route::ValueByDispense, Route::ValueOnLevel2, Route::ValueByPayout})
        for (PeerFault f : {PeerFault::None, PeerFault::Silence, PeerFault::Mute,
                            PeerFault::Garbage, PeerFault::Late, PeerFault::LateByTime})
            rows.push_back({r, f});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(EveryLostAnswer, CappedTube, testing::ValuesIn(payoutRows()),
                         [](const testing::TestParamInfo<PayoutRow>& info) {
                             return testName(std::string(routeName(info.param.route)) + " " +
                                             faultName(info.param.fault));
                         });

// ---- C: a payout that never finishes

class EndlessPayout : public MisbehavingLine, public testing::WithParamInterface<bool> {};

// Four 0.50 coins, the first at once and then one every three polls, and the last one jams: POLL
// says "payout busy" and PAYOUT VALUE POLL "nothing yet" for as long as it sticks. A RESET stops
// the payout, so what came out in the end may be less than asked.
TEST_P(EndlessPayout, GivesUpInTimeWithWhatCameOutAndSettlesTheRestLater) {
    ChangerConfig config;
    config.tubes = {0, 0, 0, 30, 0, 0};
    config.extraTwoEuros = 2;
    config.alternativePayout = GetParam();
    config.pollsPerCoin = 3;
    config.lastCoinJams = true;
    MdbPeer& peer = startChanger(config);
    const double before = credit();

    CreditReader reader;
    double amount = 2.00;
    int result = MDB_OK;
    const double took = secondsOf([&] { result = DispenseCHGValue(&amount, 0); });
    const double longestRead = reader.stop();
    reportFigure("DispenseCHGValue on a payout that never ends", took);
    reportFigure("longest GetMDBCredit meanwhile", longestRead);
    EXPECT_LE(took, kMoneyBound);
    EXPECT_LE(longestRead, kReadBound);

    peer.settle();
    const int cents = peer.inspect<PeerChanger>([](PeerChanger& c) { return c.centsOut(); });
    ASSERT_GT(cents, 0) << "the peer paid nothing before the library gave up";
    EXPECT_NE(result, MDB_OK);
    EXPECT_NEAR(amount, cents / 100.0, kCent);
    EXPECT_NEAR(before - credit(), cents / 100.0, kCent);

    // The coin comes free; the polls that follow settle what came out after the call.
    peer.inspect<PeerChanger>([](PeerChanger& c) {
        c.release();
        return 0;
    });
    for (int i = 0; i < 12; ++i)
        PollCHG();
    peer.settle();
    const auto [paying, total] = peer.inspect<PeerChanger>(
        [](PeerChanger& c) { return std::pair(c.paying(), c.centsOut()); });
    ASSERT_FALSE(paying);
    EXPECT_NEAR(before - credit(), total / 100.0, kCent);
}

INSTANTIATE_TEST_SUITE_P(BothRoutes, EndlessPayout, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "by_PAYOUT" : "by_DISPENSE");
                         });

// ---- Real changers that pay other than asked: a coin kept without a word, a payout value
// reported for ever. What counts is what came out at the peer.

struct ShortPayoutRow {
    const char* name;
    ChangerConfig config;
    bool byNumber; // DispenseCHGCoins of `coins` x type `type`, else DispenseCHGValue(`value`)
    int type;      // coin type for DispenseCHGCoins
    int coins;     // coins asked for by DispenseCHGCoins
    double value;  // amount asked for by DispenseCHGValue
    int result;    // the code the call must give
    int centsOut;  // what comes out at the peer
};

void PrintTo(const ShortPayoutRow& r, std::ostream* os) {
    *os << r.name;
}

ChangerConfig changerThat(int level, bool payoutCommand, int keeps, int endlessValue,
                          int extraTwoEuros = 0) {
    ChangerConfig c;
    c.level = level;
    c.alternativePayout = payoutCommand;
    c.keepsSilently = keeps;
    c.endlessValue = endlessValue;
    c.extraTwoEuros = extraTwoEuros;
    return c;
}

const ShortPayoutRow kShortPayouts[] = {
    {"level 2, 0.40 as two 0.20, one kept without a word", changerThat(2, false, 1, 0), false, 0, 0,
     0.40, MDB_ERR_PAYOUT_INCOMPLETE, 20},
    {"level 3 without PAYOUT, 0.40, one kept without a word", changerThat(3, false, 1, 0), false, 0,
     0, 0.40, MDB_ERR_PAYOUT_INCOMPLETE, 20},
    {"level 2, 0.40, both kept without a word", changerThat(2, false, 2, 0), false, 0, 0, 0.40,
     MDB_ERR_PAYOUT_INCOMPLETE, 0},
    {"DispenseCHGCoins, three 0.50, one kept without a word", changerThat(2, false, 1, 0), true, 3,
     3, 0, MDB_ERR_PAYOUT_INCOMPLETE, 100},
    {"PAYOUT, 0.40, one kept without a word", changerThat(3, true, 1, 0), false, 0, 0, 0.40,
     MDB_ERR_PAYOUT_INCOMPLETE, 20},
    {"PAYOUT, 4.00, PAYOUT VALUE POLL says 02 for ever", changerThat(3, true, 0, 2, 3), false, 0, 0,
     4.00, MDB_OK, 400},
    {"PAYOUT, 4.00, PAYOUT VALUE POLL says 02 for ever, one kept", changerThat(3, true, 1, 2, 3),
     false, 0, 0, 4.00, MDB_ERR_PAYOUT_INCOMPLETE, 200},
};

class ShortPayout : public MisbehavingLine, public testing::WithParamInterface<ShortPayoutRow> {};

TEST_P(ShortPayout, AmountResultAndCreditFollowWhatCameOut) {
    const ShortPayoutRow& row = GetParam();
    MdbPeer& peer = startChanger(row.config);
    const double before = credit();
    double amount = row.value;
    int result = MDB_OK;
    if (row.byNumber) {
        TCHGDispense ask{};
        ask.Number[row.type] = row.coins;
        result = DispenseCHGCoins(&ask);
    } else {
        result = DispenseCHGValue(&amount, 0);
    }
    peer.settle();
    const int cents = peer.inspect<PeerChanger>([](PeerChanger& c) { return c.centsOut(); });
    EXPECT_EQ(cents, row.centsOut);
    EXPECT_EQ(result, row.result) << GetMDBErrorMessage(result);
    const double out = cents / 100.0;
    if (!row.byNumber) {
        EXPECT_NEAR(amount, out, kCent);
        EXPECT_NEAR(before - credit(), out, kCent);
    } else {
        EXPECT_NEAR(before - credit(), 0, kCent);
    }

    // The polls that follow take nothing more off the credit; a value reported past the
    // PAYOUT's amount shows as a changer fault.
    const double after = credit();
    bool faultShown = false;
    for (int i = 0; i < 6; ++i) {
        PollCHG();
        TCHGPoll p{};
        GetLastCHGPoll(&p);
        faultShown = faultShown || p.ErrorCode == MDB_ERR_DEVICE_FAULT;
    }
    EXPECT_NEAR(credit(), after, kCent);
    EXPECT_EQ(faultShown, row.config.endlessValue > 0);
}

INSTANTIATE_TEST_SUITE_P(RealChangers, ShortPayout, testing::ValuesIn(kShortPayouts),
                         [](const testing::TestParamInfo<ShortPayoutRow>& info) {
                             return testName(info.param.name);
                         });

// ---- B: a flood

TEST_F(MisbehavingLine, FloodHoldsNoCallLongerThanItsBound) {
    MdbPeer& peer = startChanger({});
    const auto floodFor = 5s; // longer than any bound below
    peer.flood(floodFor);
    CreditReader reader;
    double longestPoll = 0;
    const auto until = std::chrono::steady_clock::now() + floodFor + 300ms;
    while (std::chrono::steady_clock::now() < until)
        longestPoll = std::max(longestPoll, secondsOf([] { PollCHG(); }));
    const double longestRead = reader.stop();
    reportFigure("longest PollCHG during a flood", longestPoll);
    reportFigure("longest GetMDBCredit during a flood", longestRead);
    EXPECT_LE(longestPoll, kPollBound);
    EXPECT_LE(longestRead, kReadBound);

    // Once the line is quiet the changer answers again (after a restart, if the flood made it
    // look gone), and nothing was counted twice.
    bool answers = false;
    for (int i = 0; i < 40 && !answers; ++i) {
        answers = pollChanger(1) == MDB_OK;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(answers);
    pollChanger(4);
    peer.settle();
    EXPECT_NEAR(credit(), peer.reportedValue(), kCent);
}

// ---- D: a stale or oversized reply is not read as POLL events

// TUBE STATUS that reads as coins when taken for POLL data: 00 00, then 44 0A "1.00 to the cash
// box", 52 0B "0.20 to a tube".
ChangerConfig tubesThatLookLikeCoins() {
    ChangerConfig c;
    c.tubes = {0x44, 10, 0x52, 11, 20, 15};
    return c;
}

TEST_F(MisbehavingLine, TubeStatusAnsweredAfterTheLastRetryIsNoCoin) {
    MdbPeer& peer = startChanger(tubesThatLookLikeCoins());
    peer.arm(FaultPlan({0x0A}, 1, PeerFault::LateByTime));
    TCHGTubeStat tubes{};
    GetCHGTubeStat(&tubes); // every try unanswered; the answer comes 150 ms after the last
    pollChanger(5);
    peer.settle();
    EXPECT_TRUE(peer.faultPlayed());
    EXPECT_NEAR(credit(), peer.reportedValue(), kCent);
    EXPECT_NEAR(credit(), PeerChanger::kInsertedValue, kCent);
}

TEST_F(MisbehavingLine, PollReplyLongerThanSixteenBytesIsNoCoin) {
    MdbPeer& peer = startChanger({});
    FaultPlan plan({0x0B}, 1, PeerFault::Replace);
    for (int i = 0; i < 9; ++i) // nine 2.00 coins to the cash box: 18 bytes
        plan.replacement.insert(plan.replacement.end(), {0x45, 0x0F});
    peer.arm(plan);
    pollChanger(4);
    peer.settle();
    EXPECT_TRUE(peer.faultPlayed());
    EXPECT_NEAR(credit(), PeerChanger::kInsertedValue, kCent);
}

// A stacker of 129 bills answers 00 81, which as a POLL reply is "type 1 stacked".
TEST_F(MisbehavingLine, ShortStaleReplyCrossingABillPollIsNoBill) {
    BillValidatorConfig config;
    config.stacker = 0x81;
    MdbPeer& peer = startBillValidator(config, false);
    // Only an answer that came when planned shows the fault: a loaded machine may hold the peer
    // back so long that no drain could catch it, so such a try is played again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        GetMDBCredit(nullptr, -1);
        peer.arm(FaultPlan({0x36}, 1, PeerFault::LateByTime));
        TBLVStacker stacker{};
        GetBLVStacker(&stacker);
        pollBillValidator(5);
        peer.settle();
        if (peer.lateAnswerOvershoot() <= 30ms)
            break;
    }
    EXPECT_TRUE(peer.faultPlayed());
    EXPECT_LE(peer.lateAnswerOvershoot(), 30ms) << "the machine is too busy to play this fault";
    EXPECT_NEAR(credit(), 0, kCent);
    EXPECT_NEAR(peer.reportedValue(), 0, kCent);
}

// ---- E: ESCROW whose answer was lost, on a validator busy for seconds

TEST_F(MisbehavingLine, EscrowGoesOnceWhileTheValidatorIsBusy) {
    BillValidatorConfig config;
    config.busyAfterEscrow = 3s;
    MdbPeer& peer = startBillValidator(config, true);
    peer.arm(FaultPlan({0x35, 0x01}, 1, PeerFault::Mute));
    const double took = secondsOf([] { StackBLVBill(); });
    reportFigure("StackBLVBill after a lost answer, validator busy for 3 s", took);
    EXPECT_LE(took, kMoneyBound);
    const auto until = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < until) {
        PollBLV();
        std::this_thread::sleep_for(100ms);
    }
    pollBillValidator(3);
    peer.settle();
    EXPECT_TRUE(peer.faultPlayed());
    EXPECT_EQ(peer.blocksSeen({0x35}), 1) << "ESCROW went out again";
    const auto [stacked, returned] = peer.inspect<PeerBillValidator>(
        [](PeerBillValidator& b) { return std::pair(b.stacked(), b.returned()); });
    EXPECT_EQ(stacked, 1);
    EXPECT_EQ(returned, 0);
    EXPECT_NEAR(credit(), peer.reportedValue(), kCent);
}

// ---- F: ResetMDBDevices on a silent bus

TEST_F(MisbehavingLine, ResetNobodyAnswersIsAnErrorAndTheChangerComesBack) {
    MdbPeer& peer = connect(std::make_unique<PeerChanger>());
    ASSERT_EQ(check(1), MDB_OK);
    ASSERT_EQ(OpenCHG(), MDB_OK);
    peer.setDeaf(true);
    const int reset = ResetMDBDevices();
    EXPECT_NE(reset, MDB_OK) << "a reset nobody answered";
    peer.setDeaf(false);

    // No new scan: the session is kept and set up again once the changer answers.
    const int setups = peer.blocksSeen({0x09});
    EXPECT_EQ(OpenCHG(), MDB_OK);
    EXPECT_EQ(enableAllCoins(), MDB_OK);
    pollChanger(6);
    peer.settle();
    EXPECT_GT(peer.blocksSeen({0x09}), setups) << "the changer was not set up again";
    EXPECT_NEAR(peer.reportedValue(), PeerChanger::kInsertedValue, kCent);
    EXPECT_NEAR(credit(), PeerChanger::kInsertedValue, kCent);
}

// ---- G: a silent device gets one RESET per recovery attempt, one attempt every 2 s

struct SilentRow {
    const char* name;
    uint8_t reset; // its RESET command
};

void PrintTo(const SilentRow& r, std::ostream* os) {
    *os << r.name;
}

class SilentDevice : public MisbehavingLine, public testing::WithParamInterface<SilentRow> {};

TEST_P(SilentDevice, GetsAtMostFourResetsInSixAndAHalfSeconds) {
    const SilentRow& row = GetParam();
    MdbPeer* peer = nullptr;
    std::function<void()> poll;
    switch (row.reset) {
    case 0x08:
        peer = &startChanger({});
        poll = [] { PollCHG(); };
        break;
    case 0x30:
        peer = &startBillValidator({}, false);
        poll = [] { PollBLV(); };
        break;
    default:
        peer = &startCoinValidator();
        poll = [] { PollTevo(); };
        break;
    }
    peer->settle();
    const int before = peer->blocksSeen({row.reset});
    peer->setDeaf(true);
    const auto until = std::chrono::steady_clock::now() + 6500ms;
    while (std::chrono::steady_clock::now() < until) {
        poll();
        std::this_thread::sleep_for(100ms);
    }
    const int resets = peer->blocksSeen({row.reset}) - before;
    std::printf("[ figure   ] RESETs to the silent %s in 6.5 s: %d\n", row.name, resets);
    EXPECT_LE(resets, 4);
}

INSTANTIATE_TEST_SUITE_P(EachKind, SilentDevice,
                         testing::Values(SilentRow{"changer", 0x08},
                                         SilentRow{"bill validator", 0x30},
                                         SilentRow{"coin validator", 0x78}),
                         [](const testing::TestParamInfo<SilentRow>& info) {
                             return testName(info.param.name);
                         });

// ---- the wait for "just reset" reads whole events

// After RESET the first POLL reports a coin to the 0.20 tube, 11 coins now in it (52 0B); only
// the next one says "just reset". The second byte of the coin event is no reset.
TEST_F(MisbehavingLine, CoinEventEndingInElevenIsNoJustReset) {
    ChangerConfig config;
    config.tubes[2] = 10;
    MdbPeer& peer = startChanger(config);
    peer.inspect<PeerChanger>([](PeerChanger& c) {
        c.afterNextReset({{0x52, 0x0B}, {0x0B}});
        return 0;
    });
    const int setups = peer.blocksSeen({0x09});
    EXPECT_EQ(ResetCHG(), MDB_OK);
    pollChanger(5);
    peer.settle();
    EXPECT_EQ(peer.blocksSeen({0x09}) - setups, 1) << "initialised more than once";
    EXPECT_FALSE(peer.hasEvents());
    EXPECT_NEAR(peer.reportedValue(), PeerChanger::kInsertedValue + 0.20, kCent);
    EXPECT_NEAR(credit(), peer.reportedValue(), kCent);
}

// ---- the failure detail belongs to the device that failed

// Each reads one thing from a device and gives the code the application would show the text of.
int billStacker() {
    TBLVStacker s{};
    return GetBLVStacker(&s);
}
int coinInfo() {
    TTevoInfo i{};
    return GetTevoInfo(&i);
}
int changerTubes() {
    TCHGTubeStat t{};
    return GetCHGTubeStat(&t);
}

struct DetailRow {
    const char* name;
    int (*first)();
    int (*second)();
    const char* firstDevice; // never named after the second device's failure
};

void PrintTo(const DetailRow& r, std::ostream* os) {
    *os << r.name;
}

class FailureDetail : public ApiTest, public testing::WithParamInterface<DetailRow> {};

// All three opened on the simulated bus, then silent: each fails with "did not answer".
TEST_P(FailureDetail, NamesOnlyTheDeviceThatFailedLast) {
    const DetailRow& row = GetParam();
    ASSERT_EQ(OpenMDB(1), MDB_OK);
    for (int address : {1, 6, 15})
        ASSERT_EQ(check(address), MDB_OK);
    ASSERT_EQ(OpenCHG(), MDB_OK);
    ASSERT_EQ(OpenBLV(), MDB_OK);
    ASSERT_EQ(OpenTevo(), MDB_OK);
    {
        auto guard = ravlok::api::Library::instance().lock();
        for (int address : {0x08, 0x30, 0x78})
            ravlok::api::Library::instance()
                .simBus()
                ->peripheralAs<ravlok::sim::SimPeripheral>(address)
                ->setAnswering(false);
    }
    const int first = row.first();
    const int second = row.second();
    ASSERT_EQ(first, MDB_ERR_NO_RESPONSE);
    ASSERT_EQ(second, first);
    const std::string text = GetMDBErrorMessage(second);
    EXPECT_EQ(text.find(row.firstDevice), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Silent, FailureDetail,
    testing::Values(
        DetailRow{"bill validator then changer", billStacker, changerTubes, "bill validator"},
        DetailRow{"bill validator then coin validator info", billStacker, coinInfo,
                  "bill validator"},
        DetailRow{"coin validator then bill validator", coinInfo, billStacker, "coin validator"},
        DetailRow{"changer then coin validator", changerTubes, coinInfo, "change giver"}),
    [](const testing::TestParamInfo<DetailRow>& info) { return testName(info.param.name); });

} // namespace
