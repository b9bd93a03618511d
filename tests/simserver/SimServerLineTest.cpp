// velt-mdb-sim in a process of its own, seen from a master on its TCP line: one master at a time,
// the next one served after the first goes, and nothing a master sends makes it crash or answer
// for an address that has no device.
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <thread>

namespace velt::testkit {
namespace {

const std::vector<uint16_t> kJustResetReply = {0x00B, 0x10B}; // changer POLL after power-up
constexpr uint16_t kAck = 0x000;

TEST(SimServerLine, ServesOneMasterAtATimeAndTheNextAfterItGoes) {
    SimProcess sim;
    {
        WordSocket first(sim.port());
        ASSERT_TRUE(first.sendWords(block({0x0B})));
        ASSERT_EQ(first.readReply(), kJustResetReply);
        ASSERT_TRUE(first.sendWords({kAck}));

        WordSocket second(sim.port());
        EXPECT_TRUE(second.closedWithin(5000));
        EXPECT_NE(sim.log().find("refused a second master"), std::string::npos) << sim.log();

        // The first master is still the one served: the changer has nothing more to say.
        ASSERT_TRUE(first.sendWords(block({0x0B})));
        EXPECT_EQ(first.readReply(), std::vector<uint16_t>({0x100}));
    }
    WordSocket next(sim.port());
    ASSERT_TRUE(next.sendWords(block({0x0B})));
    EXPECT_EQ(next.readReply(), std::vector<uint16_t>({0x100}));
    EXPECT_TRUE(sim.running());
}

TEST(SimServerLine, AnswersOnlyForTheAddressesOfItsDevices) {
    SimProcess sim({"--devices", "changer,validator"});
    WordSocket master(sim.port());
    // Blocks for the absent bill validator (0x30) and for addresses nobody has, then the changer.
    for (uint8_t address : {0x33, 0x30, 0x43, 0x13, 0x6B, 0xFB})
        ASSERT_TRUE(master.sendWords(block({address})));
    ASSERT_TRUE(master.sendWords(block({0x0B})));
    // TCP keeps the order: anything said for the other blocks would come first.
    EXPECT_EQ(master.readReply(), kJustResetReply);
}

TEST(SimServerLine, TheTraceLogsEachBlockWithItsAnswer) {
    SimProcess sim({"--trace"});
    WordSocket master(sim.port());
    ASSERT_TRUE(master.sendWords(block({0x0B})));
    ASSERT_EQ(master.readReply(), kJustResetReply);
    ASSERT_TRUE(master.sendWords({kAck}));
    ASSERT_TRUE(master.sendWords(block({0x43}))); // nobody at 0x40
    ASSERT_TRUE(master.sendWords(block({0x0B})));
    ASSERT_EQ(master.readReply(), std::vector<uint16_t>({0x100}));
    const std::string log = sim.log();
    EXPECT_NE(log.find("M->P 10B 00B  P->M 00B 10B"), std::string::npos) << log;
    EXPECT_NE(log.find("M->P 000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("M->P 143 043\n"), std::string::npos) << log;
    EXPECT_NE(log.find("M->P 10B 00B  P->M 100"), std::string::npos) << log;
}

TEST(SimServerLine, AMutedDeviceSaysNothing) {
    SimProcess sim;
    ASSERT_EQ(sim.command("mute changer").back(), "ok");
    WordSocket master(sim.port());
    ASSERT_TRUE(master.sendWords(block({0x0B})));
    ASSERT_TRUE(master.sendWords(block({0x7B}))); // the coin validator's POLL: just reset
    EXPECT_EQ(master.readReply(), std::vector<uint16_t>({0x00B, 0x10B}));
    ASSERT_EQ(sim.command("unmute changer").back(), "ok");
    ASSERT_TRUE(master.sendWords({kAck}));
    ASSERT_TRUE(master.sendWords(block({0x0B})));
    EXPECT_EQ(master.readReply(), kJustResetReply);
}

struct Flood {
    const char* name;
    bool onlyForeignAddresses; // then nothing may come back at all
    uint16_t (*word)(std::mt19937& random);
};

const Flood kFloods[] = {
    {"data words with no address before them", true,
     [](std::mt19937& r) { return static_cast<uint16_t>(r() & 0xFF); }},
    {"blocks for addresses without a device", true,
     [](std::mt19937& r) {
         // Not 0x10 and 0x60: the cashless readers stand there.
         static const uint8_t kForeign[] = {0x18, 0x20, 0x28, 0x40, 0x48, 0x50, 0x58, 0x68, 0x70};
         if (r() % 4)
             return static_cast<uint16_t>(r() & 0xFF);
         return static_cast<uint16_t>(0x100 | kForeign[r() % 9] | (r() & 7));
     }},
    {"words of every kind", false,
     [](std::mt19937& r) { return static_cast<uint16_t>(r() & 0x1FF); }},
};

class SimServerFlood : public testing::TestWithParam<Flood> {};

TEST_P(SimServerFlood, SurvivesAndStillAnswersTheChanger) {
    const Flood& flood = GetParam();
    SimProcess sim;
    std::mt19937 random(17);
    std::vector<uint16_t> words;
    for (int i = 0; i < 200000; ++i)
        words.push_back(flood.word(random));
    {
        WordSocket master(sim.port());
        if (flood.onlyForeignAddresses) {
            ASSERT_TRUE(master.sendWords(words));
            ASSERT_TRUE(master.sendWords(block({0x0B})));
            // TCP keeps the order: an answer to anything in the flood would come first.
            EXPECT_EQ(master.readReply(), kJustResetReply);
        } else {
            // Drain the answers while sending, so that they cannot stall the line.
            std::thread reader([&] {
                while (!master.readReply(1000).empty()) {
                }
            });
            EXPECT_TRUE(master.sendWords(words));
            reader.join();
        }
    }
    ASSERT_TRUE(sim.running()) << sim.log();
    WordSocket next(sim.port());
    ASSERT_TRUE(next.sendWords(block({0x0B})));
    const auto reply = next.readReply();
    ASSERT_FALSE(reply.empty());
    EXPECT_TRUE(reply.back() & 0x100) << "the changer's answer ends with its CHK or ACK";
}

INSTANTIATE_TEST_SUITE_P(Garbage, SimServerFlood, testing::ValuesIn(kFloods), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
});

} // namespace
} // namespace velt::testkit
