// The session base and the probe, over the simulated bus.
#include "devices/DeviceSession.h"
#include "Ravlok32.h"
#include "devices/Probe.h"
#include "link/WordFramer.h"
#include "sim/SimBus.h"
#include "sim/SimTestPeripheral.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace ravlok;
using devices::DeviceSession;

namespace {

// The smallest session: its own initialisation is one POLL that must be answered.
class CountingSession : public DeviceSession {
public:
    CountingSession(link::MdbLink& link, devices::Ledger& ledger)
        : DeviceSession(0x08, "changer", Commands{}, link, ledger) {}
    int initialisations = 0;
    int enables = 0; // opened() minus closed()
    // What the shared POLL handed to the kind, one word per hook.
    std::vector<std::string> heard;
    std::vector<PollFailure> failures;
    using DeviceSession::command;
    using DeviceSession::pollDevice;
    using DeviceSession::restarted;

protected:
    // Counted before the POLL is sent, so an initialisation that fails is counted too. The result
    // of the exchange is passed back as the result of the setup.
    int initialise() override {
        ++initialisations;
        const link::Exchange ex = command(commands().poll);
        return link::resultOf(ex.outcome);
    }
    // Nothing goes over the bus here or in closed(), so the count shows just the calls of the
    // base. It can fall below zero when closed() runs without an earlier opened().
    int opened() override { return ++enables, MDB_OK; }
    int closed() override { return --enables, MDB_OK; }
    void forgetRecords() override { heard.clear(); }
    // Notes the length alone: the base hands over the reply undivided, and splitting it into
    // events is left to the kind of device.
    void onPollReply(std::span<const uint8_t> reply) override {
        heard.push_back("reply " + std::to_string(reply.size()));
    }
    void onPollAck() override { heard.push_back("ack"); }
    void onRecovered() override { heard.push_back("recovered"); }
    void onPollFailure(const PollFailure& f) override {
        heard.push_back("failure " + std::to_string(f.code) + (f.gone ? " gone" : ""));
        failures.push_back(f);
    }
};

// A bus with one peripheral at 0x08. The framer owns the bus and the bus owns the peripheral, so
// both raw pointers are good only as long as the framer lives. The link is declared after the
// framer and the clock it uses, and is therefore destroyed before them. A session must be declared
// after its Rig for the same reason.
struct Rig {
    sim::SimBus* bus = nullptr;
    sim::SimTestPeripheral* device = nullptr;
    std::unique_ptr<link::WordFramer> framer;
    // In microseconds. Time stands still unless a test adds to it, so silences have exact lengths.
    uint64_t clockUs = 1000;
    std::unique_ptr<link::MdbLink> link;
    devices::Ledger ledger;

    Rig() {
        // The raw pointers are taken while the bus is still held here, because the framer takes it
        // over below.
        auto owned = std::make_unique<sim::SimBus>();
        bus = owned.get();
        device = static_cast<sim::SimTestPeripheral*>(
            &owned->attach(std::make_unique<sim::SimTestPeripheral>(0x08, 0x0B)));
        framer = std::make_unique<link::WordFramer>(std::move(owned), link::kBusTiming);
        // The clock is read through this Rig's address, so a Rig must stay where it was built.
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

// The start ends at the unanswered RESET, which is why the kind's own initialisation is not
// reached.
TEST(DeviceSession, SilentDeviceDoesNotStart) {
    Rig rig;
    rig.device->setAnswering(false);
    CountingSession s(*rig.link, rig.ledger);
    EXPECT_EQ(s.start(), MDB_ERR_NO_RESPONSE);
    EXPECT_NE(s.state(), DeviceSession::State::Ready);
    EXPECT_EQ(s.initialisations, 0);
}

// The silence is 1.0 s long at the second command and 2.5 s at the third, on either side of the
// limit. The first answer leads to Initialising and not to Ready, since a plain command does not
// set the device up.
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
    EXPECT_EQ(s.state(), DeviceSession::State::Initialising);
}

// The count is 2 because start() already ran the initialisation once.
TEST(DeviceSession, UnexpectedJustResetRunsTheInitialisationAgain) {
    Rig rig;
    CountingSession s(*rig.link, rig.ledger);
    ASSERT_EQ(s.start(), MDB_OK);
    EXPECT_EQ(s.restarted(), MDB_OK);
    EXPECT_EQ(s.initialisations, 2);
    EXPECT_EQ(s.state(), DeviceSession::State::Ready);
}

// The POLL outcomes every kind shares, as the kind's hooks see them.
TEST(DeviceSession, PollHandsEachOutcomeToItsHook) {
    // No " gone" at the end: a device that sends too much is still there, so the failure must not
    // count as an absence.
    const std::string longReply = "failure " + std::to_string(MDB_ERR_PROTOCOL);
    struct Case {
        const char* name;
        std::vector<uint8_t> reply; // empty: ACK
        bool silent;
        uint64_t silenceUs; // how long it has been silent before this poll
        std::vector<std::string> heard;
    };
    // The two silent rows differ in nothing but the clock. With no time passed no hook is called
    // at all; after 2.5 s the failure arrives, marked as gone.
    const Case cases[] = {
        {"ACK", {}, false, 0, {"ack"}},
        {"events", {0x41, 0x0C}, false, 0, {"reply 2"}},
        {"reply longer than any POLL reply", std::vector<uint8_t>(17, 0x41), false, 0, {longReply}},
        {"silent for a moment: nothing yet", {}, true, 0, {}},
        {"silent past its non-response time",
         {},
         true,
         2'500'000,
         {"failure " + std::to_string(MDB_ERR_NO_RESPONSE) + " gone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Rig for each row, so that no silence, clock time or queued reply carries over from
        // the one before.
        Rig rig;
        CountingSession s(*rig.link, rig.ledger);
        ASSERT_EQ(s.start(), MDB_OK);
        // With nothing queued the peripheral answers the POLL with a bare ACK.
        if (!c.reply.empty())
            rig.device->queuePoll(c.reply);
        if (c.silent) {
            rig.device->setAnswering(false);
            s.command(1, {}, link::Repeat::Safe); // the silence starts
            rig.clockUs += c.silenceUs;
        }
        s.pollDevice();
        EXPECT_EQ(s.heard, c.heard);
    }
}

TEST(DeviceSession, AGoneDeviceGetsOneResetPerIntervalAndIsSetUpWhenItAnswers) {
    Rig rig;
    CountingSession s(*rig.link, rig.ledger);
    ASSERT_EQ(s.start(), MDB_OK);
    ASSERT_EQ(s.open(), MDB_OK);
    EXPECT_EQ(s.enables, 1);
    rig.device->setAnswering(false);
    s.command(1, {}, link::Repeat::Safe);
    rig.clockUs += 2'500'000;
    s.pollDevice(); // now counted gone
    ASSERT_EQ(s.state(), DeviceSession::State::NoResponse);
    // Read after the poll that found the device gone, so the later comparisons leave out
    // everything sent up to then.
    const int resetsBefore = rig.device->resets();
    for (int i = 0; i < 5; ++i) {
        s.pollDevice(); // within the same 2 s: one RESET at most
        rig.clockUs += 100'000;
    }
    EXPECT_EQ(rig.device->resets(), resetsBefore); // silent devices get nothing, resets stay 0
    rig.device->setAnswering(true);
    // With the 0.5 s from the loop this makes 2.5 s since the device was found gone, enough for
    // the next RESET to be due.
    rig.clockUs += 2'000'000;
    s.heard.clear();
    s.pollDevice();
    // The recovering poll reports just that: neither an ACK nor a reply reaches the kind in the
    // same call.
    EXPECT_EQ(s.heard, std::vector<std::string>{"recovered"});
    EXPECT_EQ(rig.device->resets(), resetsBefore + 1);
    EXPECT_EQ(s.state(), DeviceSession::State::Ready);
    EXPECT_EQ(s.initialisations, 2);
}

// The failed open() leaves the session open with opened() not yet called. close() still runs
// closed() once the device answers, which takes the count from 0 to -1. The last open() makes the
// first initialisation of this test, as the failed one did not get that far.
TEST(DeviceSession, OpenOnADeviceThatIsNotReadySetsItUpInFullAndStaysOpen) {
    Rig rig;
    rig.device->setAnswering(false);
    CountingSession s(*rig.link, rig.ledger);
    EXPECT_NE(s.open(), MDB_OK);
    EXPECT_TRUE(s.isOpen()); // its polls go on looking for it
    EXPECT_EQ(s.enables, 0);
    rig.device->setAnswering(true);
    EXPECT_EQ(s.close(), MDB_OK);
    EXPECT_EQ(s.enables, -1);
    EXPECT_EQ(s.close(), MDB_OK); // closing twice sends nothing more
    EXPECT_EQ(s.enables, -1);
    EXPECT_EQ(s.open(), MDB_OK);
    EXPECT_EQ(s.initialisations, 1); // set up in full, not just enabled
}

// At bus address 4 (0x20, a display), a kind the library has no session for: present, never
// usable.
TEST(Probe, PresenceTable) {
    struct Case {
        const char* name;
        int busAddress;
        std::optional<sim::Fault> fault;
        // How many exchanges the fault spoils. A try takes two of them, so 4 silences use up two
        // tries and the third succeeds, while 6 use up all three.
        int times;
        bool present;
        int result;
    };
    const Case cases[] = {
        {"answers", 4, std::nullopt, 0, true, MDB_OK},
        {"answers only NAK", 4, sim::Fault::Nak, 100, true, MDB_OK},
        {"silent for the first two tries", 4, sim::Fault::Silence, 4, true, MDB_OK},
        {"silent for all three tries", 4, sim::Fault::Silence, 6, false, MDB_ERR_NO_RESPONSE},
        {"nobody there", 5, std::nullopt, 0, false, MDB_ERR_NO_RESPONSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        // Bus address n is n x 8 on the wire, so 4 is 0x20. Address 5 would be 0x28, where nothing
        // is attached.
        auto& other = rig.bus->attach(std::make_unique<sim::SimTestPeripheral>(0x20, 0x0B));
        if (c.fault)
            other.injectFault(*c.fault, c.times);
        // A NAK proves that something is there, so it counts as present with MDB_OK. The result
        // tells whether the address answered, not whether a session can be had.
        const devices::ProbeResult r = devices::probeAddress(*rig.link, rig.ledger, c.busAddress);
        EXPECT_EQ(r.present, c.present);
        EXPECT_EQ(r.result, c.result);
        EXPECT_FALSE(r.usable);
        EXPECT_EQ(r.session, nullptr);
        EXPECT_TRUE(r.manufacturerCode.empty());
    }
}

} // namespace
