// The link faults of a real bus, played once by a simulated peripheral and once by a scripted
// peer over TCP: the framer must come to the same outcome and answer the same way on both.
#include "Ravlok32.h"
#include "fixtures/LinkFixtures.h"
#include "link/TcpWordPort.h"
#include "link/WordFramer.h"
#include "sim/SimBus.h"
#include "sim/SimTestPeripheral.h"

#include <gtest/gtest.h>
#include <optional>

using namespace ravlok;
using namespace ravlok::link;
using ravlok::testkit::PeerStep;

namespace {

struct FaultCase {
    const char* name;
    std::optional<sim::Fault> fault; // injected into the simulated peripheral; none: sound
    int times;
    std::vector<PeerStep> peer; // the TCP peer's answer to the master's POLL (2 words)
    Outcome outcome;
    std::vector<Word> masterAfterBlock;
    bool tcpOnly = false;
};

// The peer reads the POLL, sends each reply (reading the master's RET between them), then reads
// the master's closing ACK or NAK where one is due, or holds the line open while it times out.
std::vector<PeerStep> replyThen(std::vector<std::vector<Word>> replies, bool closingWord) {
    std::vector<PeerStep> s{testkit::expectWords(2)};
    for (size_t i = 0; i < replies.size(); ++i) {
        if (i > 0)
            s.push_back(testkit::expectWords(1));
        s.push_back(testkit::sendWords(replies[i]));
    }
    s.push_back(closingWord ? testkit::expectWords(1) : testkit::pauseMs(500));
    return s;
}

const std::vector<FaultCase>& cases() {
    static const std::vector<FaultCase> k = {
        {"sound reply", std::nullopt, 0, replyThen({{0x00B, 0x10B}}, true), Outcome::Data, {0x000}},
        {"NAK", sim::Fault::Nak, 1, replyThen({{0x1FF}}, false), Outcome::Nak, {}},
        {"bad CHK once",
         sim::Fault::BadChecksum,
         1,
         replyThen({{0x00B, 0x10C}, {0x00B, 0x10B}}, true),
         Outcome::Data,
         {0x0AA, 0x000}},
        {"bad CHK twice",
         sim::Fault::BadChecksum,
         2,
         replyThen({{0x00B, 0x10C}, {0x00B, 0x10C}}, true),
         Outcome::BadChecksum,
         {0x0AA, 0x0FF}},
        {"silence", sim::Fault::Silence, 1, replyThen({}, false), Outcome::Timeout, {}},
        {"late reply",
         sim::Fault::LateReply,
         1,
         {testkit::expectWords(2), testkit::pauseMs(600), testkit::sendWords({0x00B, 0x10B})},
         Outcome::Timeout,
         {}},
        {"gap inside reply",
         sim::Fault::GapInReply,
         1,
         {testkit::expectWords(2), testkit::sendWords({0x00B}), testkit::pauseMs(450),
          testkit::sendWords({0x10B})},
         Outcome::Timeout,
         {}},
        {"garbage", sim::Fault::Garbage, 1, replyThen({{0x155}}, false), Outcome::Garbage, {}},
        {"missing mode bit",
         sim::Fault::MissingModeBit,
         1,
         replyThen({{0x00B, 0x00B}}, false),
         Outcome::Timeout,
         {}},
        {"disconnect mid-frame",
         std::nullopt,
         0,
         {testkit::expectWords(2), testkit::sendWords({0x00B}), testkit::closeLine()},
         Outcome::Disconnected,
         {},
         true},
    };
    return k;
}

std::vector<Word> afterBlock(const Exchange& ex) {
    return ex.sent.size() > 2 ? std::vector<Word>(ex.sent.begin() + 2, ex.sent.end())
                              : std::vector<Word>{};
}

const uint8_t kPoll[] = {0x0B};

TEST(LinkFaults, OverSimulatedBus) {
    for (const FaultCase& c : cases()) {
        if (c.tcpOnly)
            continue;
        SCOPED_TRACE(c.name);
        auto bus = std::make_unique<sim::SimBus>();
        auto& device = bus->attach(std::make_unique<sim::SimTestPeripheral>(0x08, 0x0B));
        if (c.fault)
            device.injectFault(*c.fault, c.times);
        WordFramer framer(std::move(bus), kBusTiming);
        const Exchange ex = framer.transact(kPoll);
        EXPECT_STREQ(outcomeName(ex.outcome), outcomeName(c.outcome));
        EXPECT_EQ(afterBlock(ex), c.masterAfterBlock);
        if (c.outcome == Outcome::Data) {
            EXPECT_EQ(ex.data, std::vector<uint8_t>{0x0B});
        }
    }
}

TEST(LinkFaults, OverTcp) {
    for (const FaultCase& c : cases()) {
        SCOPED_TRACE(c.name);
        testkit::ScriptedPeer peer(c.peer);
        int error = 0;
        std::string detail;
        auto line = TcpWordPort::connect("127.0.0.1", peer.port(), error, detail);
        ASSERT_TRUE(line) << detail;
        WordFramer framer(std::move(line), testkit::kTestStreamTiming);
        const Exchange ex = framer.transact(kPoll);
        EXPECT_STREQ(outcomeName(ex.outcome), outcomeName(c.outcome));
        EXPECT_EQ(afterBlock(ex), c.masterAfterBlock);
        // The peer saw the block and then exactly what the master says it sent.
        std::vector<Word> wire = peer.received();
        std::vector<Word> expected{0x10B, 0x00B};
        expected.insert(expected.end(), c.masterAfterBlock.begin(), c.masterAfterBlock.end());
        EXPECT_EQ(wire, expected);
    }
}

TEST(LinkFaults, LateReplyOverTcpIsNotTakenAsTheNextAnswer) {
    testkit::ScriptedPeer peer({testkit::expectWords(2), testkit::pauseMs(450),
                                testkit::sendWords({0x00B, 0x10B}), testkit::expectWords(2),
                                testkit::sendWords({0x100})});
    int error = 0;
    std::string detail;
    auto line = TcpWordPort::connect("127.0.0.1", peer.port(), error, detail);
    ASSERT_TRUE(line) << detail;
    WordFramer framer(std::move(line), testkit::kTestStreamTiming);
    EXPECT_EQ(framer.transact(kPoll).outcome, Outcome::Timeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the late words arrive
    const Exchange next = framer.transact(kPoll);
    EXPECT_EQ(next.outcome, Outcome::Ack);
    EXPECT_EQ(next.received, std::vector<Word>{0x100});
}

// A command sent again after a silence takes the first attempt's late answer; the answer to the
// second attempt may still be on its way and must not answer the next, different command.
TEST(LinkFaults, TheSecondAnswerToARepeatedCommandIsNotTakenByTheNext) {
    testkit::ScriptedPeer peer({testkit::expectWords(2), testkit::expectWords(2),
                                testkit::sendWords({0x00B, 0x10B}), testkit::expectWords(1),
                                testkit::pauseMs(20), testkit::sendWords({0x00B, 0x10B}),
                                testkit::expectWords(2), testkit::sendWords({0x100})});
    int error = 0;
    std::string detail;
    auto line = TcpWordPort::connect("127.0.0.1", peer.port(), error, detail);
    ASSERT_TRUE(line) << detail;
    link::LinkTiming timing = testkit::kTestStreamTiming;
    timing.lateReply = std::chrono::milliseconds(200);
    WordFramer framer(std::move(line), timing);
    EXPECT_EQ(framer.transact(kPoll).outcome, Outcome::Timeout);
    const Exchange again = framer.transact(kPoll);
    EXPECT_EQ(again.outcome, Outcome::Data);
    const uint8_t tubeStatus[] = {0x0A};
    const Exchange next = framer.transact(tubeStatus);
    EXPECT_EQ(next.outcome, Outcome::Ack);
    EXPECT_EQ(next.received, std::vector<Word>{0x100});
}

TEST(LinkFaults, TcpConnectFailureNamesTheAddress) {
    int error = 0;
    std::string detail;
    // Port 1 on the loopback: nothing listens there.
    EXPECT_FALSE(TcpWordPort::connect("127.0.0.1", 1, error, detail));
    EXPECT_EQ(error, MDB_ERR_PORT_OPEN);
    EXPECT_NE(detail.find("127.0.0.1:1"), std::string::npos);
}

} // namespace
