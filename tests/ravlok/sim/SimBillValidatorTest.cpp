// The simulated bill validator block by block: a bill that takes seconds to leave escrow.
#include "sim/SimBillValidator.h"
#include "fixtures/SimDeviceRig.h"

#include <gtest/gtest.h>

using namespace ravlok;
using namespace ravlok::testkit;
using sim::SimBillValidator;

namespace {

const Bytes kPoll = {0x33};
const Bytes kBusy = {0x03};

// Either choice must give busy until the hold is over and then exactly one report of where the
// bill went.
TEST(SimBillValidator, BusyForSecondsAfterEscrowThenSaysWhereTheBillWent) {
    struct Case {
        const char* name;
        uint8_t choice; // ESCROW Y1: 01 stack, 00 return
        // The low digit is the bill type, here 1; 8 in the high digit means stacked and A
        // returned, as 9 means held in escrow.
        uint8_t outcome;
        int stacked;
    };
    const Case cases[] = {
        {"stacked", 0x01, 0x81, 1},
        {"returned", 0x00, 0xA1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps the stacker and ESCROW counts starting from zero.
        SimDeviceRig<SimBillValidator> rig;
        SimBillValidator& bv = *rig.device;
        // Takes the power-up report away, so that later polls show only what the bill does.
        EXPECT_EQ(rig.send(kPoll), Bytes{0x06});
        EXPECT_EQ(rig.send({0x34, 0x00, 0x7F, 0x00, 0x7F}), kAckReply); // all with escrow
        bv.insertBill(1);
        EXPECT_EQ(rig.send(kPoll), Bytes{0x91});
        // Has to be set before the ESCROW it applies to.
        bv.holdNextEscrow(std::chrono::milliseconds(3000));
        EXPECT_EQ(rig.send({0x35, c.choice}), kAckReply);
        EXPECT_EQ(rig.send(kPoll), kBusy);
        // A second ESCROW, the other way, while busy: taken, and it changes nothing.
        EXPECT_EQ(rig.send({0x35, static_cast<uint8_t>(c.choice ^ 1)}), kAckReply);
        rig.wait(std::chrono::milliseconds(1000));
        EXPECT_EQ(rig.send(kPoll), kBusy);
        // No room for the next bill meanwhile.
        bv.insertBill(2);
        // C2 reports bill type 2 turned away, and 03 says the first bill is still moving.
        EXPECT_EQ(rig.send(kPoll), (Bytes{0xC2, 0x03}));
        EXPECT_EQ(bv.billInEscrow(), 1);
        // 1000 and 2500 ms make 3500, past the 3000 ms hold.
        rig.wait(std::chrono::milliseconds(2500));
        EXPECT_EQ(rig.send(kPoll), Bytes{c.outcome});
        EXPECT_EQ(rig.send(kPoll), kAckReply);
        EXPECT_EQ(bv.stackerCount(), c.stacked);
        EXPECT_FALSE(bv.billInEscrow());
        EXPECT_EQ(bv.escrowCommands(), 2);
        EXPECT_EQ(bv.escrowCommandsWhileBusy(), 1);
    }
}

// A RESET during stacking must cancel the move, not just delay it.
TEST(SimBillValidator, ResetWhileTheBillMovesGivesItBack) {
    SimDeviceRig<SimBillValidator> rig;
    SimBillValidator& bv = *rig.device;
    rig.send(kPoll);
    rig.send({0x34, 0x00, 0x7F, 0x00, 0x7F});
    bv.insertBill(0);
    EXPECT_EQ(rig.send(kPoll), Bytes{0x90});
    bv.holdNextEscrow(std::chrono::milliseconds(3000));
    EXPECT_EQ(rig.send({0x35, 0x01}), kAckReply);
    EXPECT_EQ(rig.send({0x30}), kAckReply);
    // Waits longer than the 3000 ms hold, so a move that had survived the RESET would show up in
    // the polls or the stacker count below.
    rig.wait(std::chrono::milliseconds(4000));
    EXPECT_EQ(rig.send(kPoll), Bytes{0x06});
    EXPECT_EQ(rig.send(kPoll), kAckReply);
    EXPECT_EQ(bv.stackerCount(), 0);
    EXPECT_FALSE(bv.escrowMoving());
}

} // namespace
