// The session base and the probe, over the simulated bus.
#include "devices/DeviceSession.h"
#include "Ravlok32.h"
#include "devices/Probe.h"
#include "link/WordFramer.h"
#include "sim/SimBus.h"
#include "sim/SimTestPeripheral.h"

#include <gtest/gtest.h>
#include <optional>

using namespace ravlok;
using devices::DeviceSession;

namespace {

// The smallest session: its own initialisation is one POLL that must be answered.
class CountingSession : public DeviceSession {
public:
    // The address matches the peripheral that Rig attaches, so this session's commands find a
    // device that answers.
    CountingSession(link::MdbLink& link, devices::Ledger& ledger)
        : DeviceSession(0x08, "changer", Commands{}, link, ledger) {}
    // Tells whether a start got as far as the session's own setup, and how often that setup ran.
    int initialisations = 0;
    using DeviceSession::command;
    using DeviceSession::restarted;

protected:
    int initialise() override {
        ++initialisations;
        const link::Exchange ex = command(commands().poll);
        return link::resultOf(ex.outcome);
    }
};

// A complete bus for one test. The framer owns the bus, and the bus owns the device, so the two
// raw pointers are valid only while the framer lives. Members are destroyed in reverse order, so
// the link goes before the framer it refers to. The link's clock captures this, so a Rig must stay
// where it was built.
struct Rig {
    sim::SimBus* bus = nullptr;
    sim::SimTestPeripheral* device = nullptr;
    std::unique_ptr<link::WordFramer> framer;
    // The link's time in microseconds. It moves only when a test adds to it, so timeouts need no
    // real waiting.
    uint64_t clockUs = 1000;
    std::unique_ptr<link::MdbLink> link;
    devices::Ledger ledger;

    Rig() {
        auto owned = std::make_unique<sim::SimBus>();
        // Taken before the move below, which leaves owned empty.
        bus = owned.get();
        device = static_cast<sim::SimTestPeripheral*>(
            &owned->attach(std::make_unique<sim::SimTestPeripheral>(0x08, 0x0B)));
        framer = std::make_unique<link::WordFramer>(std::move(owned), link::kBusTiming);
        link = std::make_unique<link::MdbLink>(*framer, nullptr, [this] { return clockUs; });
    }
};

TEST(DeviceSession, StartsThroughResetAndJustReset) {
    Rig rig;
    CountingSession s(*rig.link, rig.ledger);
    EXPECT_EQ(s.state(), DeviceSession::State::Absent);
    EXPECT_EQ(s.start(), MDB_OK);
    EXPECT_EQ(s.state(), DeviceSession::State::Ready);
    EXPECT_EQ(rig.device->resets(), 1);
    EXPECT_EQ(rig.device->acknowledgedPolls(), 1); // "just reset" taken during the start
}

TEST(DeviceSession, SilentDeviceDoesNotStart) {
    Rig rig;
    rig.device->setAnswering(false);
    CountingSession s(*rig.link, rig.ledger);
    EXPECT_EQ(s.start(), MDB_ERR_NO_RESPONSE);
    EXPECT_NE(s.state(), DeviceSession::State::Ready);
    // With the reset unanswered, the start has to end before initialise() is reached.
    EXPECT_EQ(s.initialisations, 0);
}

// The start and the first silent command both happen at clock 1000. One second later the session
// must still be Ready, and at 2.5 seconds in all it must have given up, so the test holds for a
// limit between those two.
TEST(DeviceSession, GoesToNoResponseAfterTheNonResponseTimeAndBackWhenItAnswers) {
    Rig rig;
    CountingSession s(*rig.link, rig.ledger);
    ASSERT_EQ(s.start(), MDB_OK);
    rig.device->setAnswering(false);
    s.command(3, {}, link::Repeat::Safe);
    rig.clockUs += 1'000'000;
    s.command(3, {}, link::Repeat::Safe);
    EXPECT_EQ(s.state(), DeviceSession::State::Ready); // silent, but not for long enough
    rig.clockUs += 1'500'000;
    s.command(3, {}, link::Repeat::Safe);
    EXPECT_EQ(s.state(), DeviceSession::State::NoResponse);
    rig.device->setAnswering(true);
    s.command(3, {}, link::Repeat::Safe);
    // A single answer brings the session back only as far as Initialising, not straight to Ready.
    EXPECT_EQ(s.state(), DeviceSession::State::Initialising);
}

TEST(DeviceSession, UnexpectedJustResetRunsTheInitialisationAgain) {
    Rig rig;
    CountingSession s(*rig.link, rig.ledger);
    ASSERT_EQ(s.start(), MDB_OK);
    EXPECT_EQ(s.restarted(), MDB_OK);
    // One run came from start() and the second from restarted().
    EXPECT_EQ(s.initialisations, 2);
    EXPECT_EQ(s.state(), DeviceSession::State::Ready);
}

// At bus address 2 (0x10), a kind the library has no session for: present, never usable.
TEST(Probe, PresenceTable) {
    struct Case {
        const char* name;
        int busAddress;
        std::optional<sim::Fault> fault;
        int times;
        bool present;
        int result;
    };
    // Each try uses up two injected faults: 4 cover two tries and leave the third to be answered,
    // while 6 cover all three. A NAK is still an answer, so even 100 of them leave the device
    // present.
    const Case cases[] = {
        {"answers", 2, std::nullopt, 0, true, MDB_OK},
        {"answers only NAK", 2, sim::Fault::Nak, 100, true, MDB_OK},
        {"silent for the first two tries", 2, sim::Fault::Silence, 4, true, MDB_OK},
        {"silent for all three tries", 2, sim::Fault::Silence, 6, false, MDB_ERR_NO_RESPONSE},
        {"nobody there", 3, std::nullopt, 0, false, MDB_ERR_NO_RESPONSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Joins the peripheral Rig already has at 0x08. Bus address 3 would be 0x18, where nothing
        // is attached, so that row needs no fault.
        auto& other = rig.bus->attach(std::make_unique<sim::SimTestPeripheral>(0x10, 0x0B));
        if (c.fault)
            other.injectFault(*c.fault, c.times);
        const devices::ProbeResult r = devices::probeAddress(*rig.link, rig.ledger, c.busAddress);
        EXPECT_EQ(r.present, c.present);
        EXPECT_EQ(r.result, c.result);
        // Holds for present devices as well: being found does not give the caller a session.
        EXPECT_FALSE(r.usable);
        EXPECT_EQ(r.session, nullptr);
        EXPECT_TRUE(r.manufacturerCode.empty());
    }
}

} // namespace
