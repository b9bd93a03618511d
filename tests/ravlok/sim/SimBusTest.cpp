// The simulated bus and its peripheral base, driven through the framer as the library does.
#include "sim/SimBus.h"
#include "Ravlok32.h"
#include "link/WordFramer.h"
#include "sim/DefaultSimBus.h"
#include "sim/SimTestPeripheral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace ravlok;
using namespace ravlok::link;

namespace {

struct SimRig {
    sim::SimBus* bus = nullptr;
    sim::SimTestPeripheral* changer = nullptr;
    sim::SimTestPeripheral* validator = nullptr;
    std::unique_ptr<WordFramer> framer;

    SimRig() {
        auto owned = std::make_unique<sim::SimBus>();
        bus = owned.get();
        changer = static_cast<sim::SimTestPeripheral*>(
            &owned->attach(std::make_unique<sim::SimTestPeripheral>(0x08, 0x0B)));
        validator = static_cast<sim::SimTestPeripheral*>(
            &owned->attach(std::make_unique<sim::SimTestPeripheral>(0x30, 0x06)));
        framer = std::make_unique<WordFramer>(std::move(owned), kBusTiming);
    }
    Exchange send(std::vector<uint8_t> request) { return framer->transact(request); }
};

TEST(SimBus, ResetThenJustResetThenQuiet) {
    SimRig rig;
    EXPECT_EQ(rig.send({0x08}).outcome, Outcome::Ack);
    const Exchange first = rig.send({0x0B});
    EXPECT_EQ(first.outcome, Outcome::Data);
    EXPECT_EQ(first.received, (std::vector<Word>{0x00B, 0x10B}));
    EXPECT_EQ(rig.send({0x0B}).outcome, Outcome::Ack);
    // The bill validator at 0x30 says its own "just reset"; nobody answers at 0x10.
    EXPECT_EQ(rig.send({0x33}).data, std::vector<uint8_t>{0x06});
    EXPECT_EQ(rig.send({0x13}).outcome, Outcome::Timeout);
}

TEST(SimBus, PeripheralDecodesTheBlockByteByByte) {
    SimRig rig;
    struct Case {
        const char* name;
        std::vector<Word> words;
        std::vector<Word> reply;
    };
    const Case cases[] = {
        {"bad CHK gets NAK", {0x10B, 0x00C}, {0x1FF}},
        {"unknown command is ignored", {0x10C, 0x0FF, 0x0FF, 0x0FF, 0x0FF, 0x008}, {}},
        {"data bytes without an address byte", {0x008, 0x008}, {}},
        {"a new address byte restarts the block", {0x108, 0x108, 0x008}, {0x100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.bus->discardInput();
        rig.bus->send(c.words);
        std::vector<Word> got;
        Word w = 0;
        while (rig.bus->receive(w, std::chrono::microseconds(5000)) == MDB_OK)
            got.push_back(w);
        EXPECT_EQ(got, c.reply);
    }
}

TEST(SimBus, PollDataStaysUntilTheMasterAcksIt) {
    SimRig rig;
    rig.send({0x08});
    rig.send({0x0B}); // just reset, acknowledged
    rig.changer->queuePoll({0x52, 0x0F});
    rig.changer->injectFault(sim::Fault::AckLost);
    const Exchange lost = rig.send({0x0B});
    EXPECT_EQ(lost.data, (std::vector<uint8_t>{0x52, 0x0F}));
    // The device never saw the ACK in time: the same coin comes again, which is the duplicate a
    // late ACK causes on a real bus.
    const Exchange again = rig.send({0x0B});
    EXPECT_EQ(again.data, (std::vector<uint8_t>{0x52, 0x0F}));
    EXPECT_EQ(rig.send({0x0B}).outcome, Outcome::Ack);
    EXPECT_EQ(rig.changer->acknowledgedPolls(), 2);
}

TEST(SimBus, UnacknowledgedPollSurvivesOtherTraffic) {
    SimRig rig;
    rig.changer->injectFault(sim::Fault::MissingModeBit);
    EXPECT_EQ(rig.send({0x0B}).outcome, Outcome::Timeout);
    EXPECT_EQ(rig.send({0x33}).data, std::vector<uint8_t>{0x06}); // another device between
    EXPECT_EQ(rig.send({0x0B}).data, std::vector<uint8_t>{0x0B});
}

TEST(SimBus, SwitchedOffPeripheralIsSilent) {
    SimRig rig;
    rig.changer->setAnswering(false);
    EXPECT_EQ(rig.send({0x08}).outcome, Outcome::Timeout);
    rig.changer->setAnswering(true);
    EXPECT_EQ(rig.send({0x08}).outcome, Outcome::Ack);
}

TEST(SimBus, BusResetReturnsEveryDeviceToPowerUp) {
    SimRig rig;
    rig.send({0x0B});
    rig.send({0x33});
    EXPECT_EQ(rig.send({0x0B}).outcome, Outcome::Ack);
    EXPECT_EQ(rig.framer->busReset(), MDB_OK);
    EXPECT_EQ(rig.send({0x0B}).data, std::vector<uint8_t>{0x0B});
    EXPECT_EQ(rig.send({0x33}).data, std::vector<uint8_t>{0x06});
    EXPECT_EQ(rig.changer->resets(), 1);
}

TEST(SimBus, AuxOutputs) {
    sim::SimBus bus;
    EXPECT_TRUE(bus.hasAuxOutputs());
    struct Step {
        uint8_t value, mask;
        int result;
        uint8_t outputs;
    };
    const Step steps[] = {
        {10, 15, MDB_OK, 10},                  // outputs 2 and 4
        {1, 1, MDB_OK, 11},                    // only output 1 changes
        {0, 2, MDB_OK, 9},                     // output 2 off
        {0xFF, 0xF0, MDB_ERR_BAD_ARGUMENT, 9}, // there are only four
        {0, 15, MDB_OK, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(bus.setAuxOutputs(s.value, s.mask), s.result);
        EXPECT_EQ(bus.auxOutputs(), s.outputs);
    }
}

TEST(SimBus, WireTimeModelKeepsTheProtocol) {
    SimRig rig;
    rig.bus->setWireTime(true);
    EXPECT_EQ(rig.send({0x08}).outcome, Outcome::Ack);
    EXPECT_EQ(rig.send({0x0B}).outcome, Outcome::Data);
    rig.changer->injectFault(sim::Fault::LateReply);
    EXPECT_EQ(rig.send({0x0B}).outcome, Outcome::Timeout);
}

// Words the master reads until the line stays quiet for `quiet`; at most `most`.
std::vector<Word> readUntilQuiet(sim::SimBus& bus, std::chrono::microseconds quiet,
                                 size_t most = 100) {
    std::vector<Word> got;
    Word w = 0;
    while (got.size() < most && bus.receive(w, quiet) == MDB_OK)
        got.push_back(w);
    return got;
}

const std::vector<Word> kPollChanger = {0x10B, 0x00B};
constexpr std::chrono::microseconds kResponse = kBusTiming.response;

TEST(SimBus, AnswerAfterTheMasterGaveUpLandsInALaterWait) {
    SimRig rig;
    rig.changer->answerLate(std::chrono::seconds(2));
    // The POLL and its retry: nothing within the response time, and the retry goes unheard.
    for (int attempt = 0; attempt < 2; ++attempt) {
        rig.bus->discardInput();
        rig.bus->send(kPollChanger);
        EXPECT_TRUE(readUntilQuiet(*rig.bus, kResponse).empty()) << attempt;
    }
    // Another device answers as ever meanwhile.
    EXPECT_EQ(rig.send({0x33}).data, std::vector<uint8_t>{0x06});
    // The next command to the changer is not heard either; its late "just reset" arrives while
    // the master waits.
    rig.bus->discardInput();
    rig.bus->send(kPollChanger);
    EXPECT_EQ(readUntilQuiet(*rig.bus, std::chrono::seconds(5)), (std::vector<Word>{0x00B, 0x10B}));
    rig.bus->send(std::vector<Word>{0x000}); // ACK
    EXPECT_EQ(rig.changer->acknowledgedPolls(), 1);
    EXPECT_EQ(rig.bus->lateAnswersRead(), 1);
    EXPECT_EQ(rig.send({0x0B}).outcome, Outcome::Ack);
}

TEST(SimBus, LateAnswerDroppedByTheMasterComesAgainUnacknowledged) {
    SimRig rig;
    rig.changer->answerLate(std::chrono::seconds(2));
    rig.bus->send(kPollChanger);
    EXPECT_TRUE(readUntilQuiet(*rig.bus, kResponse).empty());
    // A master that goes on listening after giving up hears it start, and drops it.
    Word w = 0;
    ASSERT_EQ(rig.bus->receive(w, std::chrono::seconds(5)), MDB_OK);
    EXPECT_EQ(w, 0x00B);
    rig.bus->discardInput();
    EXPECT_TRUE(readUntilQuiet(*rig.bus, kResponse).empty());
    // Never acknowledged, so the next POLL brings the same event; the device hears again.
    EXPECT_EQ(rig.send({0x0B}).data, std::vector<uint8_t>{0x0B});
    EXPECT_EQ(rig.changer->acknowledgedPolls(), 1);
    EXPECT_EQ(rig.bus->lateAnswersRead(), 1);
}

TEST(SimBus, LateAnswerWaitsForItsCommand) {
    SimRig rig;
    rig.changer->answerLate(std::chrono::seconds(2), 0); // the RESET's ACK only
    EXPECT_EQ(rig.send({0x0B}).data, std::vector<uint8_t>{0x0B});
    EXPECT_EQ(rig.send({0x0B}).outcome, Outcome::Ack);
    EXPECT_EQ(rig.send({0x08}).outcome, Outcome::Timeout);
    EXPECT_EQ(rig.changer->resets(), 1); // carried out at once
    EXPECT_EQ(readUntilQuiet(*rig.bus, std::chrono::seconds(5)), std::vector<Word>{0x100});
}

TEST(SimBus, FloodHidesEveryAnswerUntilItEnds) {
    SimRig rig;
    rig.bus->flood(std::chrono::milliseconds(100));
    // The devices hear the master: the RESET is carried out, its ACK is lost in the babble.
    const Exchange reset = rig.send({0x08});
    EXPECT_EQ(reset.outcome, Outcome::Garbage);
    EXPECT_EQ(rig.changer->resets(), 1);
    const Exchange poll = rig.send({0x0B});
    EXPECT_EQ(poll.outcome, Outcome::Garbage);
    const std::vector<Word> babble = readUntilQuiet(*rig.bus, kResponse, 1000);
    EXPECT_EQ(babble.size(), 1000u);
    for (const auto& words : {poll.received, babble})
        EXPECT_TRUE(std::none_of(words.begin(), words.end(), [](Word w) { return modeOf(w); }))
            << "a babbled word must never end a reply";
    // The flood ends on the bus clock.
    rig.bus->skipTime(std::chrono::milliseconds(100));
    EXPECT_FALSE(rig.bus->flooding());
    EXPECT_TRUE(readUntilQuiet(*rig.bus, kResponse).empty());
    // The "just reset" the master never acknowledged comes again, once.
    EXPECT_EQ(rig.send({0x0B}).data, std::vector<uint8_t>{0x0B});
    EXPECT_EQ(rig.send({0x0B}).outcome, Outcome::Ack);
    EXPECT_EQ(rig.changer->acknowledgedPolls(), 1);
}

TEST(SimBus, BusResetEndsFloodAndLateAnswers) {
    SimRig rig;
    rig.changer->answerLate(std::chrono::seconds(2));
    rig.bus->send(kPollChanger);
    rig.bus->flood(std::chrono::seconds(10));
    EXPECT_EQ(rig.framer->busReset(), MDB_OK);
    EXPECT_FALSE(rig.bus->flooding());
    EXPECT_TRUE(readUntilQuiet(*rig.bus, std::chrono::seconds(5)).empty());
    EXPECT_EQ(rig.send({0x0B}).data, std::vector<uint8_t>{0x0B});
    EXPECT_EQ(rig.bus->lateAnswersRead(), 0);
}

TEST(SimBus, DefaultBusHasTheDeviceAddresses) {
    auto bus = sim::makeDefaultSimBus();
    for (uint8_t a : {0x08, 0x10, 0x30, 0x60, 0x78})
        EXPECT_NE(bus->peripheral(a), nullptr) << int(a);
    EXPECT_EQ(bus->peripheral(0x20), nullptr); // a display: nothing there
}

} // namespace
