/*
 * Runs port values through parsePortValue and checks the kind, path and port of accepted ones, and
 * that rejected ones come with a reason.
 */
#include "api/PortMap.h"

#include <gtest/gtest.h>

using namespace ravlok::api;

TEST(PortMap, ValueTable) {
    struct Case {
        const char* value;
        bool ok;
        PortSpec::Kind kind;
        const char* path;
        uint16_t port;
    };
    // The rows with 0, 65535 and 65536 pin the port range to 1 through 65535, and 50x must fail
    // rather than be read as 50. Brackets keep the colons of an IPv6 address apart from the port's
    // and are dropped from the path.
    const Case cases[] = {
        {"sim", true, PortSpec::Kind::Sim, "", 0},
        {"SIM", true, PortSpec::Kind::Sim, "", 0},
        {"uart:/dev/ttyS0", true, PortSpec::Kind::Uart, "/dev/ttyS0", 0},
        {"usb:/dev/ttyACM0", true, PortSpec::Kind::Usb, "/dev/ttyACM0", 0},
        {"tcp:localhost:5000", true, PortSpec::Kind::Tcp, "localhost", 5000},
        {"tcp:[::1]:5000", true, PortSpec::Kind::Tcp, "::1", 5000},
        {"tcp:10.0.0.2:65535", true, PortSpec::Kind::Tcp, "10.0.0.2", 65535},
        {"tcp:host:0", false, {}, "", 0},
        {"tcp:host:65536", false, {}, "", 0},
        {"tcp:host:50x", false, {}, "", 0},
        {"tcp::5000", false, {}, "", 0},
        {"tcp:host", false, {}, "", 0},
        {"uart:", false, {}, "", 0},
        {"sim:extra", false, {}, "", 0},
        {"", false, {}, "", 0},
        {"COM1", false, {}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        PortSpec spec;
        std::string why;
        EXPECT_EQ(parsePortValue(c.value, spec, why), c.ok);
        // For a rejected value the contents of spec are left open, so only the reason is checked.
        if (c.ok) {
            EXPECT_EQ(spec.kind, c.kind);
            EXPECT_EQ(spec.path, c.path);
            EXPECT_EQ(spec.port, c.port);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}
