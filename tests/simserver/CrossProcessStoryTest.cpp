// The three device stories with the library in this process, on a port mapped to tcp:, and the
// peripherals in velt-mdb-sim, another process, with MDB's wire timing on there. What moved is
// read from the simulator (its status), not taken from what the library says it did.
#include "SimProcess.h"

#include "Ravlok32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace velt::testkit {
namespace {

constexpr auto kEventBound = std::chrono::seconds(10); // a bound on waiting, not a timing check

// Rounds to whole cents because a double may fall just short: 0.29 * 100 is slightly under 29 and
// would be cut to 28. The start value of -1 makes a credit that was not filled in show up as -100
// and not as a believable 0.
int64_t creditCents() {
    double credit = -1;
    EXPECT_EQ(GetMDBCredit(&credit, 0), MDB_OK);
    return std::llround(credit * 100);
}

// Polls until a record matches or kEventBound runs out. The result of poll() is ignored, since the
// fetched record decides; got then holds the match, or on false the last record fetched. Callers
// name Record explicitly because it cannot be deduced from a lambda passed as std::function.
template <class Record>
bool pollUntil(int32_t (*poll)(), int32_t (*last)(Record*),
               const std::function<bool(const Record&)>& match, Record& got) {
    const auto giveUp = std::chrono::steady_clock::now() + kEventBound;
    while (std::chrono::steady_clock::now() < giveUp) {
        poll();
        if (last(&got) == MDB_OK && match(got))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class CrossProcessStory : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time from sharing a
        // settings folder.
        m_dir = std::filesystem::temp_directory_path() /
                ("velt-xproc-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // OpenMDB looks up COM4.
        std::ofstream(m_dir / "Ravlok32.ini")
            << "[Ports]\nCOM4=tcp:127.0.0.1:" << m_sim.port() << "\n";
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        ASSERT_EQ(OpenMDB(4), MDB_OK) << GetMDBErrorMessage(MDB_ERR_PORT_OPEN);
        // The stories compare credit totals, such as 20 after one coin, and so need to start from
        // zero.
        ASSERT_EQ(GetMDBCredit(nullptr, -1), MDB_OK);
    }
    void TearDown() override {
        // Closing comes first, so that whatever the library sends while closing is also held
        // against the rules.
        CloseMDB();
        // The library drove the devices as the tester does: it broke none of MDB's rules.
        const auto lines = m_sim.command("violations");
        ASSERT_GE(lines.size(), 2u);
        std::string all;
        for (const auto& l : lines)
            all += l + "\n";
        // The last line is the closing "ok", so the total stands just before it. Had rules been
        // broken, their counts would stand there and the comparison would fail with the whole list
        // shown.
        EXPECT_EQ(lines[lines.size() - 2], "0 violation(s)") << all;
        std::filesystem::remove_all(m_dir);
    }

    std::string status(const char* prefix) { return m_sim.statusOf(prefix); }
    void sim(const std::string& command) { ASSERT_EQ(m_sim.command(command).back(), "ok"); }

    // As a member it exists before SetUp, which needs its port, and until after TearDown, which
    // asks it for violations. Each test has its own simulator.
    SimProcess m_sim{{"--wire-time"}};
    std::filesystem::path m_dir;
};

TEST_F(CrossProcessStory, CoinsIntoTheChangeGiverAndOutAgain) {
    TMDBDevice d{};
    // CheckMDB takes the device number, and status shows the bus address, which is eight times
    // that in hexadecimal: 1 is 08, 6 is 30 and 15 is 78.
    ASSERT_EQ(CheckMDB(1, &d), MDB_OK);
    ASSERT_TRUE(d.Usable);
    EXPECT_STREQ(d.ManufacturerCode, "QVX");
    ASSERT_EQ(OpenCHG(), MDB_OK);
    TCHGCurrent enable{};
    // Types 0 to 5 set the six lowest bits, which the simulator reports as 003F.
    for (int t = 0; t < 6; ++t)
        enable.Enable[t] = -1;
    ASSERT_EQ(SetCHGCurrent(&enable), MDB_OK);
    EXPECT_NE(status("changer 08:").find("accepts 003F"), std::string::npos)
        << status("changer 08:");

    sim("coin 2");
    TCHGPoll poll{};
    // Waiting for the poll comes before the checks, as the coin reaches the library through a
    // later poll and not with the command.
    ASSERT_TRUE(pollUntil<TCHGPoll>(
        PollCHG, GetLastCHGPoll, [](const TCHGPoll& p) { return (p.Status & 2) != 0; }, poll));
    EXPECT_EQ(poll.CoinType, 2);
    EXPECT_EQ(creditCents(), 20);
    EXPECT_NE(status("changer 08:").find(" 2:31/80"), std::string::npos) << status("changer 08:");

    TCHGDispense two{};
    // Number is indexed by coin type: two coins of type 0, which leaves tube 0 at 38.
    two.Number[0] = 2;
    ASSERT_EQ(DispenseCHGCoins(&two), MDB_OK);
    EXPECT_NE(status("changer 08:").find(" 0:38/100"), std::string::npos) << status("changer 08:");

    sim("lever");
    ASSERT_TRUE(pollUntil<TCHGPoll>(
        PollCHG, GetLastCHGPoll, [](const TCHGPoll& p) { return (p.Status & 4) != 0; }, poll));
    EXPECT_EQ(CloseCHG(), MDB_OK);
    EXPECT_NE(status("changer 08:").find("accepts 0000"), std::string::npos);
}

TEST_F(CrossProcessStory, BillsIntoEscrowThenStackedOrReturned) {
    TMDBDevice d{};
    ASSERT_EQ(CheckMDB(6, &d), MDB_OK);
    ASSERT_TRUE(d.Usable);
    EXPECT_STREQ(d.ManufacturerCode, "ZBV");
    ASSERT_EQ(OpenBLV(), MDB_OK);
    TBLVCurrent current{};
    // Bills must be both accepted and held in escrow, or there would be nothing to stack or
    // return.
    for (int t = 0; t < 7; ++t)
        current.Enable[t] = current.Escrow[t] = -1;
    ASSERT_EQ(SetBLVCurrent(&current), MDB_OK);

    // The wait ends at any bill in escrow and the type is compared afterwards, so a wrong type
    // fails at once and not after the full time limit.
    auto escrowOf = [](int type) {
        TBLVPoll p{};
        return pollUntil<TBLVPoll>(
                   PollBLV, GetLastBLVPoll,
                   [](const TBLVPoll& r) { return (r.Status & 1) != 0 && r.Route == 1; }, p) &&
               p.BillType == type;
    };
    sim("bill 1");
    ASSERT_TRUE(escrowOf(1));
    EXPECT_EQ(creditCents(), 1000);
    EXPECT_NE(status("bill validator 30:").find("escrow type 1"), std::string::npos);

    ASSERT_EQ(StackBLVBill(), MDB_OK);
    EXPECT_NE(status("bill validator 30:").find("stacker 1/500; escrow empty"), std::string::npos)
        << status("bill validator 30:");

    sim("bill 2");
    ASSERT_TRUE(escrowOf(2));
    // The stacked bill's 1000 cents plus 2000 for the one now in escrow.
    EXPECT_EQ(creditCents(), 3000);
    ASSERT_EQ(ReturnBLVBill(), MDB_OK);
    EXPECT_NE(status("bill validator 30:").find("stacker 1/500; escrow empty"), std::string::npos)
        << status("bill validator 30:");
    // Returning the bill takes its 2000 cents off again; the stacked one still counts.
    EXPECT_EQ(creditCents(), 1000);
}

TEST_F(CrossProcessStory, ACoinIntoTheCoinValidator) {
    TMDBDevice d{};
    ASSERT_EQ(CheckMDB(15, &d), MDB_OK);
    ASSERT_TRUE(d.Usable);
    EXPECT_STREQ(d.ManufacturerCode, "RVC");
    ASSERT_EQ(OpenTevo(), MDB_OK);
    // Opening the coin validator enables all 16 types by itself, where the change giver needed
    // SetCHGCurrent.
    EXPECT_NE(status("coin validator 78:").find("coin types FFFF"), std::string::npos);

    sim("cv-coin 3");
    TTevoPoll poll{};
    ASSERT_TRUE(pollUntil<TTevoPoll>(
        PollTevo, GetLastTevoPoll, [](const TTevoPoll& p) { return (p.Status & 1) != 0; }, poll));
    EXPECT_EQ(poll.CoinType, 3);
    EXPECT_EQ(creditCents(), 50);
    EXPECT_EQ(CloseTevo(), MDB_OK);
    EXPECT_NE(status("coin validator 78:").find("coin types 0000"), std::string::npos);
}

TEST_F(CrossProcessStory, AMutedDeviceIsNotFoundAndTheOthersAre) {
    sim("mute bill");
    TMDBDevice d{};
    EXPECT_EQ(CheckMDB(6, &d), MDB_ERR_NO_RESPONSE);
    EXPECT_FALSE(d.Present);
    // The same record is used again, so a successful check must overwrite what the failed one
    // left, and the silent device must not have upset the port.
    EXPECT_EQ(CheckMDB(1, &d), MDB_OK);
    EXPECT_TRUE(d.Usable);
}

} // namespace
} // namespace velt::testkit
