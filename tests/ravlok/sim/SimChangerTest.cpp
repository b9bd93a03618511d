// The simulated change giver as a device maker would check it, block by block: a tube fuller than
// TUBE STATUS can say, and payouts that take their time.
#include "sim/SimChanger.h"
#include "fixtures/SimDeviceRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace ravlok;
using namespace ravlok::testkit;
using sim::SimChanger;

namespace {

const Bytes kPoll = {0x0B};
const Bytes kTubeStatus = {0x0A};
const Bytes kValuePoll = {0x0F, 0x04};
const Bytes kPayoutStatus = {0x0F, 0x03};
const Bytes kBusy = {0x02};

struct Rig : SimDeviceRig<SimChanger> {
    Rig() {
        EXPECT_EQ(send(kPoll), Bytes{0x0B}); // just reset, out of the way
    }
    SimChanger& chg() { return *device; }
};

// TUBE STATUS with the counts of types 0-5 as given, nothing full.
Bytes tubeStatus(std::initializer_list<uint8_t> counts) {
    Bytes r(18, 0);
    std::copy(counts.begin(), counts.end(), r.begin() + 2);
    return r;
}

TEST(SimChanger, TubeHoldsMoreThanTubeStatusCanSay) {
    Rig rig;
    rig.chg().setTubeCapacity(5, 400);
    rig.chg().setTubeCount(5, 300);
    EXPECT_EQ(rig.send(kTubeStatus), tubeStatus({40, 35, 30, 25, 20, 255}));
    EXPECT_EQ(rig.send({0x0D, 0x45}), kAckReply); // DISPENSE 4 x 2.00
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.send(kPoll), kBusy) << i;
    EXPECT_EQ(rig.send(kPoll), kAckReply);
    EXPECT_EQ(rig.chg().tubeCount(5), 296);
    EXPECT_EQ(rig.chg().coinsPaidOut(5), 4);
    // Four coins out, and the count it is sure of has not moved.
    EXPECT_EQ(rig.send(kTubeStatus), tubeStatus({40, 35, 30, 25, 20, 255}));
    // A coin into that tube says 255 as well.
    EXPECT_EQ(rig.send({0x0C, 0x00, 0x3F, 0x00, 0x3F}), kAckReply);
    rig.chg().insertCoin(5);
    EXPECT_EQ(rig.send(kPoll), (Bytes{0x55, 0xFF}));
    EXPECT_EQ(rig.chg().tubeCount(5), 297);
}

// What each POLL of a payout answers, and the tube count after it.
struct PollStep {
    Bytes request;
    Bytes reply;
    int tube;
    std::chrono::milliseconds waitBefore{0};
};

void play(Rig& rig, int type, const std::vector<PollStep>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        rig.wait(steps[i].waitBefore);
        EXPECT_EQ(rig.send(steps[i].request), steps[i].reply);
        EXPECT_EQ(rig.chg().tubeCount(type), steps[i].tube);
    }
}

TEST(SimChanger, SlowDispensePaysOneCoinEveryFewPolls) {
    Rig rig;
    rig.chg().setPayoutPace(3);
    EXPECT_EQ(rig.send({0x0D, 0x22}), kAckReply); // 2 x 0.20 from a tube of 30
    play(rig, 2,
         {{kPoll, kBusy, 30},
          {kPoll, kBusy, 30},
          {kPoll, kBusy, 29},
          {kTubeStatus, tubeStatus({40, 35, 29, 25, 20, 15}), 29},
          {kPoll, kBusy, 29},
          {kPoll, kBusy, 29},
          {kPoll, kBusy, 28},
          {kPoll, kAckReply, 28}});
    EXPECT_EQ(rig.chg().coinsPaidOut(2), 2);
}

TEST(SimChanger, SlowAlternativePayoutTellsTheValueAsCoinsComeOut) {
    Rig rig;
    rig.chg().setPayoutPace(2);
    EXPECT_EQ(rig.send({0x0F, 0x01, 0x00, 0x00, 0x00, 0x01}), kAckReply); // alternative payout
    EXPECT_EQ(rig.send({0x0F, 0x02, 14}), kAckReply);                     // 0.70: a 0.50 and a 0.20
    Bytes paid(16, 0);
    paid[2] = 1;
    paid[3] = 1;
    play(rig, 3,
         {{kValuePoll, {0x00}, 25},       // nothing came out yet
          {kPayoutStatus, kAckReply, 25}, // still paying
          {kValuePoll, {10}, 24},         // the 0.50
          {kValuePoll, {0x00}, 24},
          {kPoll, kBusy, 24},    // a POLL moves it on as well: the 0.20 comes out
          {kValuePoll, {4}, 24}, // finished, but the 0.20 is still to be told
          {kValuePoll, kAckReply, 24},
          {kPayoutStatus, paid, 24}});
    EXPECT_EQ(rig.chg().tubeCount(2), 29);
    EXPECT_EQ(rig.chg().coinsPaidOut(2) + rig.chg().coinsPaidOut(3), 2);
}

TEST(SimChanger, StalledPayoutStaysBusyThenFinishes) {
    using std::chrono::milliseconds;
    Rig rig;
    rig.chg().stallNextPayout(milliseconds(10000));
    EXPECT_EQ(rig.send({0x0D, 0x31}), kAckReply); // 3 x 0.10 from a tube of 35
    play(rig, 1,
         {{kPoll, kBusy, 34}, // the first coin, then it sticks
          {kPoll, kBusy, 34},
          {kPoll, kBusy, 34, milliseconds(4000)},
          {kPoll, kBusy, 34, milliseconds(4000)},
          {kPoll, kBusy, 33, milliseconds(3000)},
          {kPoll, kBusy, 32},
          {kPoll, kAckReply, 32}});
}

TEST(SimChanger, PayoutCommandWhileBusyAddsItsCoins) {
    Rig rig;
    rig.chg().setPayoutPace(2);
    EXPECT_EQ(rig.send({0x0D, 0x10}), kAckReply); // 1 x 0.05 from a tube of 40
    EXPECT_EQ(rig.send(kPoll), kBusy);
    EXPECT_EQ(rig.send({0x0D, 0x10}), kAckReply); // once more before the first came out
    EXPECT_EQ(rig.chg().payoutCommandsWhileBusy(), 1);
    play(rig, 0,
         {{kPoll, kBusy, 39}, {kPoll, kBusy, 39}, {kPoll, kBusy, 38}, {kPoll, kAckReply, 38}});
    EXPECT_EQ(rig.chg().coinsPaidOut(0), 2);
}

TEST(SimChanger, ResetStopsAPayoutUnderWay) {
    Rig rig;
    rig.chg().setPayoutPace(1);
    EXPECT_EQ(rig.send({0x0D, 0x30}), kAckReply); // 3 x 0.05 from a tube of 40
    EXPECT_EQ(rig.send(kPoll), kBusy);
    EXPECT_EQ(rig.send({0x08}), kAckReply);
    EXPECT_EQ(rig.send(kPoll), Bytes{0x0B});
    EXPECT_EQ(rig.send(kPoll), kAckReply);
    EXPECT_EQ(rig.chg().tubeCount(0), 39);
    EXPECT_EQ(rig.chg().coinsPaidOut(0), 1);
}

} // namespace
