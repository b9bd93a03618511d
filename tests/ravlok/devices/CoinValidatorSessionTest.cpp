// The coin validator session on a bus of its own with a clock the test moves: silence within and
// beyond the non-response time, and coming back.
#include "devices/CoinValidatorSession.h"
#include "fixtures/SessionRig.h"
#include "sim/SimCoinValidator.h"

#include <gtest/gtest.h>

using namespace ravlok;
using devices::CoinValidatorSession;
using sim::SimCoinValidator;

namespace {

constexpr uint32_t kReset = 1u << 1;
constexpr uint32_t kNoResponse = 1u << 7;
constexpr uint32_t kError = 1u << 28;

// Recovery at once: the test moves the clock itself.
struct Rig : SessionRig<CoinValidatorSession, SimCoinValidator> {
    Rig() { session->setRecoveryInterval(std::chrono::milliseconds(0)); }
};

TEST(CoinValidatorSession, StartsAcceptingNothingUntilOpened) {
    Rig rig;
    ASSERT_EQ(rig.session->start(), MDB_OK);
    EXPECT_EQ(rig.session->manufacturerCode(), "RVC");
    EXPECT_EQ(rig.device->resets(), 1);
    EXPECT_EQ(rig.device->coinTypeMask(), 0);
    rig.device->insertCoin(0);
    ASSERT_EQ(rig.session->open(), MDB_OK);
    EXPECT_EQ(rig.device->coinTypeMask(), 0xFFFF);
    // The coin came while nobody watched: it went back.
    EXPECT_EQ(rig.session->poll(), CoinValidatorSession::kOtherEvent);
    EXPECT_EQ(rig.session->lastPoll().RejectNumber, 1);
    EXPECT_EQ(rig.ledger.credit().toCurrency(), 0.0);
}

TEST(CoinValidatorSession, SilentDeviceIsReportedAfterTheNonResponseTimeAndFoundAgain) {
    Rig rig;
    ASSERT_EQ(rig.session->start(), MDB_OK);
    ASSERT_EQ(rig.session->open(), MDB_OK);
    rig.device->setAnswering(false);
    struct Step {
        int afterMs;
        int32_t result;
        uint32_t status;
    };
    // Within its 2 s: nothing to report and no RESET; beyond: "no response" on every tick.
    const Step steps[] = {{0, 0, 0},
                          {1500, 0, 0},
                          {400, 0, 0},
                          {200, 2, kNoResponse | kError},
                          {1000, 2, kNoResponse | kError}};
    for (const Step& s : steps) {
        rig.advanceMs(s.afterMs);
        EXPECT_EQ(rig.session->poll(), s.result) << s.afterMs;
        EXPECT_EQ(rig.session->lastPoll().Status, s.status) << s.afterMs;
        EXPECT_EQ(rig.session->lastPoll().ErrorCode, s.status ? MDB_ERR_NO_RESPONSE : 0);
    }
    EXPECT_EQ(rig.device->resets(), 1);

    rig.device->setAnswering(true);
    rig.device->restart(); // as after a power cut: it takes nothing until told
    EXPECT_EQ(rig.session->poll(), 2);
    EXPECT_EQ(rig.session->lastPoll().Status, kReset);
    EXPECT_EQ(rig.device->resets(), 2); // found again with RESET, then set up in full
    EXPECT_EQ(rig.device->coinTypeMask(), 0xFFFF);
    EXPECT_EQ(rig.session->state(), devices::DeviceSession::State::Ready);

    rig.device->insertCoin(5);
    EXPECT_EQ(rig.session->poll(), CoinValidatorSession::kCreditChanged);
    EXPECT_EQ(rig.ledger.credit().toCurrency(), 2.0);
}

} // namespace
