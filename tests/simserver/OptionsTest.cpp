// The command line of velt-mdb-sim and the listening addresses it takes.
#include "simserver/Options.h"
#include "simserver/SimRack.h"

#include <gtest/gtest.h>

namespace velt::mdbsim {
namespace {

// One argument with its expected outcome. The host and port are compared only when ok is true, so
// the refused rows carry "" and 0 merely to fill the fields.
struct EndpointCase {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
};

const EndpointCase kEndpoints[] = {
    {"5000", true, "127.0.0.1", 5000},
    {":5000", true, "127.0.0.1", 5000},
    {"0.0.0.0:5000", true, "0.0.0.0", 5000},
    {"[::1]:6000", true, "::1", 6000},
    {"localhost:0", true, "localhost", 0},
    {"127.0.0.1:65536", false, "", 0},
    {"127.0.0.1:", false, "", 0},
    {"127.0.0.1:50x", false, "", 0},
    {"[::1]6000", false, "", 0},
    {"", false, "", 0},
};

TEST(SimOptions, Endpoints) {
    for (const EndpointCase& c : kEndpoints) {
        std::string why;
        const auto e = parseEndpoint(c.text, why);
        ASSERT_EQ(e.has_value(), c.ok) << c.text << ": " << why;
        // A row that was rightly refused ends here, as there is no endpoint to dereference.
        if (!e)
            continue;
        EXPECT_EQ(e->host, c.host) << c.text;
        EXPECT_EQ(e->port, c.port) << c.text;
    }
}

TEST(SimOptions, ListenAndSwitches) {
    std::string why;
    auto o = parseOptions({"--listen", "tcp:5000", "--devices", "changer,cv,reader2", "--wire-time",
                           "--ack-deadline", "20", "--control", "tcp:6000", "--no-stdin"},
                          why);
    ASSERT_TRUE(o) << why;
    EXPECT_EQ(o->line, Options::Line::Tcp);
    EXPECT_EQ(o->listen.host, "127.0.0.1"); // loopback unless an address is given
    EXPECT_EQ(o->listen.port, 5000);
    EXPECT_TRUE(o->devices.changer);
    EXPECT_FALSE(o->devices.billValidator);
    EXPECT_TRUE(o->devices.coinValidator);
    // "reader2" must not switch on "reader" as well, although it begins with the same name.
    EXPECT_FALSE(o->devices.reader);
    EXPECT_TRUE(o->devices.reader2);
    EXPECT_TRUE(o->wireTime);
    EXPECT_EQ(o->ackDeadline, std::chrono::milliseconds(20));
    // Asserted, not expected: the next line dereferences it.
    ASSERT_TRUE(o->control);
    EXPECT_EQ(o->control->port, 6000);
    EXPECT_FALSE(o->readStdin);

    o = parseOptions(
        {"--listen", "tcp:5000", "--misbehave", "bad-checksum,slow-reply", "--report", "r.xml"},
        why);
    ASSERT_TRUE(o) << why;
    // The list is split at its commas and keeps the order given.
    EXPECT_EQ(o->misbehave, (std::vector<std::string>{"bad-checksum", "slow-reply"}));
    EXPECT_EQ(o->reportPath, "r.xml");

    o = parseOptions({"--listen", "uart:/dev/ttyS1"}, why);
    ASSERT_TRUE(o) << why;
    EXPECT_EQ(o->line, Options::Line::Uart);
    EXPECT_EQ(o->uartPath, "/dev/ttyS1");
}

// Apart from the rows about --listen itself, each starts with a valid --listen, so the refusal has
// to come from what follows it. One wrong name spoils a whole list, as in "bad-checksum,fly".
const std::vector<std::vector<std::string>> kRefused = {
    {},
    {"--listen"},
    {"--listen", "serial:/dev/ttyS0"},
    {"--listen", "uart:"},
    {"--listen", "tcp:99999"},
    {"--listen", "tcp:5000", "--devices", "printer"},
    {"--listen", "tcp:5000", "--ack-deadline", "0"},
    {"--listen", "tcp:5000", "--control", "udp:6000"},
    {"--listen", "tcp:5000", "--verbose"},
    {"--listen", "tcp:5000", "--profile", "no-such-device"},
    {"--listen", "tcp:5000", "--profile"},
    {"--listen", "tcp:5000", "--misbehave", "bad-checksum,fly"},
    {"--listen", "tcp:5000", "--report"},
};

TEST(SimOptions, WrongArgumentsSayWhy) {
    for (const auto& args : kRefused) {
        // Fresh for each row, so that the reason left by an earlier refusal cannot pass for this
        // one's.
        std::string why;
        EXPECT_FALSE(parseOptions(args, why)) << testing::PrintToString(args);
        EXPECT_FALSE(why.empty()) << testing::PrintToString(args);
    }
}

// A real device profile stands at its address in place of the simulated device; the others stay.
TEST(SimOptions, ProfilesTakeTheirDevicesPlace) {
    std::string why;
    const auto o = parseOptions({"--listen", "tcp:5000", "--profile", "changer-ru-level3",
                                 "--profile", "reader-ru-level1-multivend"},
                                why);
    ASSERT_TRUE(o) << why;
    // The rack gets nothing but the devices, so the profiles must already have cleared their
    // simulated twins in there.
    SimRack rack(o->devices);
    EXPECT_EQ(rack.changer(), nullptr);
    EXPECT_EQ(rack.reader(1), nullptr);
    EXPECT_NE(rack.billValidator(), nullptr);
    EXPECT_NE(rack.reader(2), nullptr);
    std::vector<std::string> named;
    // Picks the changer at 0x08 and the first reader at 0x10 by address. The comparison below also
    // fixes their order in the rack.
    for (const auto& p : rack.peripherals())
        if (p->address() == 0x08 || p->address() == 0x10)
            named.push_back(p->name());
    EXPECT_EQ(named, (std::vector<std::string>{"changer-ru-level3", "reader-ru-level1-multivend"}));
    EXPECT_NE(usage().find("changer-ru-level3"), std::string::npos);
}

} // namespace
} // namespace velt::mdbsim
