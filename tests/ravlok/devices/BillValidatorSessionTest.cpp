// The bill validator session on a bus of its own with a clock the test moves: presence, the
// non-response time and coming back.
#include "devices/BillValidatorSession.h"
#include "fixtures/SessionRig.h"
#include "sim/SimBillValidator.h"

#include <gtest/gtest.h>

using namespace ravlok;
using devices::BillValidatorSession;
using sim::SimBillValidator;

namespace {

constexpr uint32_t kError = 1u << 28;
constexpr uint32_t kNoResponse = 1u << 12;
constexpr uint32_t kReset = 1u << 6;

using Rig = SessionRig<BillValidatorSession, SimBillValidator>;

TEST(BillValidatorSession, StartsDisabledAndKnowsItsManufacturer) {
    Rig rig;
    ASSERT_EQ(rig.session->start(), MDB_OK);
    EXPECT_EQ(rig.session->manufacturerCode(), "ZBV");
    EXPECT_EQ(rig.device->resets(), 1);
    EXPECT_EQ(rig.device->enableMask(), 0); // until the window opens it
    EXPECT_FALSE(rig.session->isOpen());
}

TEST(BillValidatorSession, SilentDeviceIsReportedAfterTheNonResponseTimeAndFoundAgain) {
    Rig rig;
    ASSERT_EQ(rig.session->start(), MDB_OK);
    ASSERT_EQ(rig.session->open(), MDB_OK);
    TBLVCurrent current{};
    current.Enable[0] = -1;
    ASSERT_EQ(rig.session->setCurrent(current), MDB_OK);

    rig.device->setAnswering(false);
    struct Step {
        int afterMs;
        uint32_t status;
        int32_t code;
    };
    // Within the 5 s nothing to report, as for every kind, and no RESET.
    const Step steps[] = {{0, 0, 0},
                          {2000, 0, 0},
                          {2000, 0, 0},
                          {1500, kError | kNoResponse, MDB_ERR_NO_RESPONSE},
                          {500, kError | kNoResponse, MDB_ERR_NO_RESPONSE}};
    for (const Step& s : steps) {
        rig.advanceMs(s.afterMs);
        EXPECT_EQ(rig.session->poll(), 0);
        EXPECT_EQ(rig.session->lastPoll().Status, s.status) << s.afterMs;
        EXPECT_EQ(rig.session->lastPoll().ErrorCode, s.code) << s.afterMs;
    }
    EXPECT_EQ(rig.device->resets(), 1);

    // Gone, it is tried again once every 2 s, not on every poll.
    rig.device->setAnswering(true);
    rig.session->poll();
    EXPECT_EQ(rig.session->lastPoll().Status, kError | kNoResponse);
    rig.advanceMs(2000);
    rig.session->poll();
    EXPECT_EQ(rig.session->lastPoll().Status, kReset);
    EXPECT_EQ(rig.device->resets(), 2); // found again with RESET, then set up in full
    EXPECT_EQ(rig.device->enableMask(), 0x0001);
    EXPECT_EQ(rig.session->state(), devices::DeviceSession::State::Ready);
}

} // namespace
