/*
 * Runs parsePortValue over a table of port map values: an accepted value must yield the expected
 * kind, path and port, a refused one must return false and leave a reason in the string.
 */
#include "api/PortMap.h"

#include <gtest/gtest.h>

using namespace ravlok::api;

TEST(PortMap, ValueTable) {
    struct Case {
        const char* value;
        bool ok;
        PortTarget::Kind kind;
        const char* path;
        uint16_t port;
    };
    // Brackets around an IPv6 host are dropped, so "tcp:[::1]:5000" gives path "::1" and port
    // 5000; ports 0 and 65536 lie just outside the accepted range.
    const Case cases[] = {
        {"sim", true, PortTarget::Kind::Sim, "", 0},
        {"SIM", true, PortTarget::Kind::Sim, "", 0},
        {"uart:/dev/ttyS0", true, PortTarget::Kind::Uart, "/dev/ttyS0", 0},
        {"usb:/dev/ttyACM0", true, PortTarget::Kind::Usb, "/dev/ttyACM0", 0},
        {"tcp:localhost:5000", true, PortTarget::Kind::Tcp, "localhost", 5000},
        {"tcp:[::1]:5000", true, PortTarget::Kind::Tcp, "::1", 5000},
        {"tcp:10.0.0.2:65535", true, PortTarget::Kind::Tcp, "10.0.0.2", 65535},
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
        // Puts the value into failure messages, since all rows share the same assertions.
        SCOPED_TRACE(c.value);
        PortTarget target;
        std::string why;
        EXPECT_EQ(parsePortValue(c.value, target, why), c.ok);
        // For refused values the target is not compared, so the last three columns of those rows
        // have no effect.
        if (c.ok) {
            EXPECT_EQ(target.kind, c.kind);
            EXPECT_EQ(target.path, c.path);
            EXPECT_EQ(target.port, c.port);
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
}
