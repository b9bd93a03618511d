// velt-mdb-sim on a UART in 9-bit peripheral mode, played on a pseudo-terminal. A pty has no
// parity: its line discipline never marks a byte and doubles a literal FF, so the master's
// address byte cannot be sent marked here, and the answers to blocks are tested over TCP. What
// can be seen here is the line it sets up and that it hears no block without an address byte.
#include "../ravlok/fixtures/PseudoTerminal.h"
#include "SimProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <termios.h>

namespace velt::testkit {
namespace {

TEST(SimServerUart, SetsTheLineForMarkAndSpaceParityWithMarkedErrors) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    // Opened before the server locks the port, to look at its settings.
    const int probe = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    SimProcess sim({}, "uart:" + pty.slavePath());
    termios t{};
    ASSERT_EQ(::tcgetattr(probe, &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_TRUE(t.c_cflag & CMSPAR);
    EXPECT_FALSE(t.c_cflag & PARODD) << "it listens in space parity: an address byte is an error";
    EXPECT_EQ(t.c_iflag & (INPCK | PARMRK), tcflag_t(INPCK | PARMRK));
    EXPECT_FALSE(t.c_iflag & (IGNPAR | ISTRIP));

    // Bytes that would be a changer POLL with its address byte, but unmarked: data only.
    pty.write({0x0B, 0x0B, 0x33, 0x33});
    EXPECT_EQ(pty.read(1), std::vector<uint8_t>{});
    EXPECT_TRUE(sim.running());
    ::close(probe);
}

TEST(SimServerUart, AMissingDeviceNodeEndsItWithTheReason) {
    const std::string command =
        std::string(VELT_MDB_SIM) + " --listen uart:/dev/velt-no-such-tty --no-stdin 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, out))
        text += buf;
    const int status = ::pclose(out);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(text.find("cannot serve on /dev/velt-no-such-tty"), std::string::npos) << text;
}

} // namespace
} // namespace velt::testkit
