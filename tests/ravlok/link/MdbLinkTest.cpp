/*
 * Checks when an MdbLink sends a request again, what it writes to the trace and when it takes a
 * device for gone. A LinkRig joins a simulated device, its bus, the framer, the trace and a clock;
 * a test plants a fault or silences the device, calls transact with a Repeat policy, and then
 * reads the outcome, the trace or isGone. Non-response times pass by moving clockUs. A transport
 * that hands over bytes without words covers the trace of frame interfaces.
 */
#include "link/MdbLink.h"
#include "Ravlok32.h"
#include "link/WordFramer.h"
#include "sim/SimBus.h"
#include "sim/SimTestPeripheral.h"

#include <gtest/gtest.h>

using namespace ravlok;
using namespace ravlok::link;

namespace {

// A link over a simulated bus with a test device at 0x08, a trace and a clock the test moves.
struct LinkRig {
    // Not owned: the device lives in the bus, which the framer owns, so the pointer holds as long
    // as the framer does.
    sim::SimTestPeripheral* device = nullptr;
    std::unique_ptr<WordFramer> framer;
    TraceRing trace{100};
    // In microseconds; it stands still until a test adds to it.
    uint64_t clockUs = 1000;
    // Declared last and so destroyed first, as it refers to the framer and the trace.
    std::unique_ptr<MdbLink> link;

    LinkRig() {
        auto bus = std::make_unique<sim::SimBus>();
        // Taken before the bus moves into the framer; the move hands over the pointer and leaves
        // the bus object in place.
        device = static_cast<sim::SimTestPeripheral*>(
            &bus->attach(std::make_unique<sim::SimTestPeripheral>(0x08, 0x0B)));
        framer = std::make_unique<WordFramer>(std::move(bus), kBusTiming);
        // The clock captures this, so a rig must stay where it was built.
        link = std::make_unique<MdbLink>(*framer, &trace, [this] { return clockUs; });
    }
    // Each attempt leaves one entry from the master in the trace, so this is the first try plus
    // the retries.
    int attempts() const {
        int n = 0;
        for (const TraceEntry& e : trace.since(0))
            n += e.direction == TraceEntry::Direction::MasterToPeripheral;
        return n;
    }
};

const uint8_t kPoll[] = {0x0B};

struct RetryCase {
    const char* name;
    Repeat repeat;
    sim::Fault fault;
    // How many answers the fault spoils, which is not the number of attempts.
    int times;
    Outcome outcome;
    int attempts;
};

TEST(MdbLink, RetriesByPolicy) {
    // The garbled rows plant two faults because the framer itself asks once for a repeat within an
    // attempt: both are used up in the first attempt, and a second one gets the data. With
    // MovesMoney only a NAK is sent again, since it says the command was refused; after silence or
    // a garbled reply the device may have acted already, and a repeat could pay twice. UntilHeard
    // repeats on silence but stops at any garbled answer, and Poll leaves silence to the next
    // call.
    const RetryCase cases[] = {
        {"NAK twice, then data", Repeat::Safe, sim::Fault::Nak, 2, Outcome::Data, 3},
        {"NAK until the limit", Repeat::Safe, sim::Fault::Nak, 10, Outcome::Nak,
         1 + MdbLink::kMaxRetries},
        {"silence once", Repeat::Safe, sim::Fault::Silence, 1, Outcome::Data, 2},
        {"garbled twice", Repeat::Safe, sim::Fault::BadChecksum, 2, Outcome::Data, 2},
        {"money: NAK is a refusal, resent", Repeat::MovesMoney, sim::Fault::Nak, 1, Outcome::Data,
         2},
        {"money: silence is not resent", Repeat::MovesMoney, sim::Fault::Silence, 1,
         Outcome::Timeout, 1},
        {"money: garbled reply is not resent", Repeat::MovesMoney, sim::Fault::BadChecksum, 2,
         Outcome::BadChecksum, 1},
        {"money: garbage is not resent", Repeat::MovesMoney, sim::Fault::Garbage, 1,
         Outcome::Garbage, 1},
        {"probe: one attempt", Repeat::Once, sim::Fault::Nak, 1, Outcome::Nak, 1},
        {"until heard: silence is resent", Repeat::UntilHeard, sim::Fault::Silence, 2,
         Outcome::Data, 3},
        {"until heard: a garbled answer was heard", Repeat::UntilHeard, sim::Fault::Garbage, 1,
         Outcome::Garbage, 1},
        {"until heard: NAK is a refusal, resent", Repeat::UntilHeard, sim::Fault::Nak, 1,
         Outcome::Data, 2},
        {"window poll: silence waits for the next call", Repeat::Poll, sim::Fault::Silence, 1,
         Outcome::Timeout, 1},
        {"window poll: NAK is retried at once", Repeat::Poll, sim::Fault::Nak, 1, Outcome::Data, 2},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, so faults left over, as from the ten NAKs, do not reach the next
        // one.
        LinkRig rig;
        rig.device->injectFault(c.fault, c.times);
        const Exchange ex = rig.link->transact(kPoll, c.repeat);
        EXPECT_STREQ(outcomeName(ex.outcome), outcomeName(c.outcome));
        EXPECT_EQ(rig.attempts(), c.attempts);
    }
}

TEST(MdbLink, TracesEveryAttemptWithNameWordsAndOutcome) {
    LinkRig rig;
    rig.device->injectFault(sim::Fault::Nak, 1);
    rig.link->transact(kPoll, Repeat::Safe);
    const auto entries = rig.trace.since(0);
    // Stops the test here if the count is off, as the lines below index up to entry 3.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].direction, TraceEntry::Direction::MasterToPeripheral);
    EXPECT_EQ(entries[0].text, "changer POLL");
    // 0x10B is the address byte with the mode bit 0x100; 0x00B is the checksum, the sum of that
    // single byte.
    EXPECT_EQ(entries[0].words, (std::vector<Word>{0x10B, 0x00B}));
    EXPECT_EQ(entries[1].direction, TraceEntry::Direction::PeripheralToMaster);
    EXPECT_EQ(entries[1].outcome, "NAK");
    EXPECT_EQ(entries[1].words, std::vector<Word>{0x1FF});
    EXPECT_EQ(entries[2].text, "changer POLL (retry 1)");
    EXPECT_EQ(entries[3].outcome, "data");
    EXPECT_EQ(entries[3].words, (std::vector<Word>{0x00B, 0x10B}));
    EXPECT_EQ(entries[2].words.back(), 0x000); // the ACK closes the exchange

    rig.link->busReset();
    // Only entries after the last one seen are asked for; at(0) throws if the reset left none.
    EXPECT_EQ(rig.trace.since(entries.back().seq).at(0).direction, TraceEntry::Direction::BusReset);
}

// An interface that frames by itself and shows no words.
class FrameTransport : public Transport {
public:
    Exchange transact(std::span<const uint8_t>) override {
        Exchange ex;
        ex.outcome = Outcome::Data;
        // Data without its checksum; the sent and received words stay empty.
        ex.data = {0x52, 0x0F};
        return ex;
    }
    int busReset() override { return MDB_ERR_UNSUPPORTED; }
    int setAuxOutputs(uint8_t, uint8_t) override { return MDB_ERR_NO_AUX_OUTPUTS; }
    std::string describe() const override { return "frames"; }
};

TEST(MdbLink, TraceRebuildsTheWordsOfAFrameInterface) {
    FrameTransport frames;
    TraceRing trace(10);
    MdbLink link(frames, &trace);
    const uint8_t dispense[] = {0x0D, 0x13};
    link.transact(dispense, Repeat::MovesMoney);
    const auto entries = trace.since(0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "changer DISPENSE");
    // The checksum is 0x0D + 0x13 = 0x20, and the first word gets the mode bit.
    EXPECT_EQ(entries[0].words, (std::vector<Word>{0x10D, 0x013, 0x020}));
    // In a reply the mode bit is on the last word: 0x52 + 0x0F = 0x61, so 0x161.
    EXPECT_EQ(entries[1].words, (std::vector<Word>{0x052, 0x00F, 0x161}));
}

TEST(MdbLink, DeviceCountsAsGoneOnlyAfterItsNonResponseTime) {
    struct Case {
        uint8_t address;
        uint64_t silentMs;
        bool gone;
    };
    // Each pair of rows encloses a limit: about 2 s for address 0x08 and 5 s for 0x30.
    const Case cases[] = {
        {0x08, 1900, false},
        {0x08, 2100, true},
        {0x30, 4900, false},
        {0x30, 5100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "address " << int(c.address) << " " << c.silentMs);
        LinkRig rig;
        rig.device->setAnswering(false);
        // 0x08 | 3 is 0x0B and 0x30 | 3 is 0x33. No device is attached at 0x30, so that address is
        // silent anyway.
        const uint8_t poll[] = {static_cast<uint8_t>(c.address | 3)};
        rig.link->transact(poll, Repeat::Once);
        rig.clockUs += c.silentMs * 1000;
        rig.link->transact(poll, Repeat::Once);
        EXPECT_EQ(rig.link->isGone(c.address), c.gone);
    }
}

TEST(MdbLink, AnAnswerEndsTheSilence) {
    LinkRig rig;
    rig.device->setAnswering(false);
    rig.link->transact(kPoll, Repeat::Once);
    rig.clockUs += 3'000'000;
    // No second poll is needed: the silence grows with the clock alone.
    EXPECT_TRUE(rig.link->isGone(0x08));
    rig.device->setAnswering(true);
    rig.link->transact(kPoll, Repeat::Once);
    EXPECT_FALSE(rig.link->isGone(0x08));

    rig.link->setNonResponseTime(0x08, std::chrono::milliseconds(500));
    rig.device->setAnswering(false);
    rig.link->transact(kPoll, Repeat::Once);
    // 600 ms is over the new limit of 500 ms but far below the 2 s that held before, so only the
    // new limit can make the device gone.
    rig.clockUs += 600'000;
    EXPECT_TRUE(rig.link->isGone(0x08));
}

} // namespace
