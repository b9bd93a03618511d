#include "fixtures/PseudoTerminal.h"

#include "link/Ports.h"

#include "Ravlok32.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <sys/ioctl.h>
#include <termios.h>

using namespace std::chrono_literals;
using ravlok::link::openUartPort;
using ravlok::link::Word;
using ravlok::link::WordPort;

// A pseudo-terminal has no parity: it cannot show which parity a byte went out with, nor deliver
// a parity error, so mode-1 words are covered by the decoder's own tests. Linux also clears
// PARENB on a pty, so only the rest of the line settings can be read back here.

namespace {

class UartOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_pty.ok());
        // Opened before the port takes the line exclusively, to read its settings.
        m_probe = ::open(m_pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(m_probe, 0);
        ASSERT_EQ(tcgetattr(m_probe, &m_before), 0);
    }
    void TearDown() override {
        if (m_probe >= 0)
            ::close(m_probe);
    }

    std::unique_ptr<WordPort> openPort() {
        int error = -1;
        std::string detail;
        auto port = openUartPort(m_pty.slavePath(), error, detail);
        EXPECT_EQ(error, MDB_OK) << detail;
        return port;
    }

    termios current() const {
        termios t{};
        tcgetattr(m_probe, &t);
        return t;
    }

    // Bytes the port holds unread, so a test knows they arrived before it acts.
    void waitUntilQueued(int count) const {
        for (int i = 0; i < 1000; ++i) {
            int queued = 0;
            ioctl(m_probe, FIONREAD, &queued);
            if (queued >= count)
                return;
            usleep(1000);
        }
    }

    PseudoTerminal m_pty;
    int m_probe = -1;
    termios m_before{};
};

} // namespace

TEST_F(UartOnPty, OpenSetsTheMdbLineAndCloseRestoresTheOriginal) {
    auto port = openPort();
    ASSERT_TRUE(port);
    EXPECT_EQ(port->describe(), m_pty.slavePath());

    termios t = current();
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_TRUE(t.c_cflag & CMSPAR);
    EXPECT_FALSE(t.c_cflag & PARODD) << "the resting state is space parity";
    EXPECT_FALSE(t.c_cflag & (CSTOPB | CRTSCTS));
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_EQ(t.c_iflag & (INPCK | PARMRK | IGNBRK), tcflag_t(INPCK | PARMRK | IGNBRK));
    EXPECT_EQ(t.c_iflag & (IGNPAR | ISTRIP | IXON | IXOFF | BRKINT | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    port.reset();
    termios after = current();
    EXPECT_EQ(after.c_iflag, m_before.c_iflag);
    EXPECT_EQ(after.c_oflag, m_before.c_oflag);
    EXPECT_EQ(after.c_lflag, m_before.c_lflag);
    EXPECT_EQ(after.c_cflag, m_before.c_cflag);

    // Closed means released: the port opens again.
    EXPECT_TRUE(openPort());
}

TEST_F(UartOnPty, SendsTheBytesInOrderAndRestsInSpaceParity) {
    auto port = openPort();
    ASSERT_TRUE(port);
    const std::vector<Word> coinType{0x10C, 0x0FF, 0x0FF, 0x0FF, 0x0FF, 0x008};
    EXPECT_EQ(port->send(coinType), MDB_OK);
    EXPECT_EQ(m_pty.read(6), (std::vector<uint8_t>{0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0x08}));
    EXPECT_FALSE(current().c_cflag & PARODD);

    // A block of a lone mode-1 word must not leave the line in mark parity either, or every
    // reply word would look marked.
    const std::vector<Word> lone{0x10B};
    EXPECT_EQ(port->send(lone), MDB_OK);
    EXPECT_EQ(m_pty.read(1), std::vector<uint8_t>{0x0B});
    EXPECT_FALSE(current().c_cflag & PARODD);
}

TEST_F(UartOnPty, ReceivesWordsThenTimesOut) {
    auto port = openPort();
    ASSERT_TRUE(port);
    // The line discipline doubles the FF on its way in; the port must hand it out once.
    m_pty.write({0x0B, 0xFF, 0x41});
    std::vector<Word> got;
    Word w = 0;
    while (got.size() < 3 && port->receive(w, 1s) == MDB_OK)
        got.push_back(w);
    EXPECT_EQ(got, (std::vector<Word>{0x00B, 0x0FF, 0x041}));
    EXPECT_EQ(port->receive(w, 20ms), MDB_ERR_NO_RESPONSE);
}

TEST_F(UartOnPty, InputBeforeANewBlockIsNeverReadAsItsReply) {
    auto port = openPort();
    ASSERT_TRUE(port);
    Word w = 0;

    m_pty.write({0x01, 0x02});
    waitUntilQueued(2);
    port->discardInput();
    m_pty.write({0x03});
    ASSERT_EQ(port->receive(w, 1s), MDB_OK);
    EXPECT_EQ(w, 0x003);

    // Sending an address word drops a late reply too, also one already half read.
    m_pty.write({0x04, 0x05});
    ASSERT_EQ(port->receive(w, 1s), MDB_OK);
    const std::vector<Word> poll{0x10B, 0x00B};
    ASSERT_EQ(port->send(poll), MDB_OK);
    m_pty.write({0x06});
    ASSERT_EQ(port->receive(w, 1s), MDB_OK);
    EXPECT_EQ(w, 0x006);

    // The same when a read ended inside an escape: 63 bytes and a data FF arrive as 65 bytes,
    // more than one read takes, so the port is left holding half of "FF FF".
    std::vector<uint8_t> burst(63, 0x01);
    burst.push_back(0xFF);
    m_pty.write(burst);
    waitUntilQueued(65);
    ASSERT_EQ(port->receive(w, 1s), MDB_OK);
    ASSERT_EQ(port->send(poll), MDB_OK);
    m_pty.write({0x07});
    ASSERT_EQ(port->receive(w, 1s), MDB_OK);
    EXPECT_EQ(w, 0x007);
}

TEST_F(UartOnPty, BusResetDropsWhatCameBefore) {
    auto port = openPort();
    ASSERT_TRUE(port);
    m_pty.write({0x01});
    waitUntilQueued(1);
    EXPECT_EQ(port->busReset(), MDB_OK);
    m_pty.write({0x02});
    Word w = 0;
    ASSERT_EQ(port->receive(w, 1s), MDB_OK);
    EXPECT_EQ(w, 0x002);
}

TEST_F(UartOnPty, ClosedFarEndIsAnIoError) {
    auto port = openPort();
    ASSERT_TRUE(port);
    m_pty.closeMaster();
    Word w = 0;
    EXPECT_EQ(port->receive(w, 1s), MDB_ERR_IO);
    const std::vector<Word> poll{0x10B, 0x00B};
    EXPECT_EQ(port->send(poll), MDB_ERR_IO);
}

TEST(UartOpen, ErrorsNameThePathAndTheReason) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("uart-open-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path plain = dir / "ttyFile";
    std::ofstream(plain) << "not a port";
    PseudoTerminal pty;
    ASSERT_TRUE(pty.ok());
    int error = -1;
    std::string detail;
    auto holder = openUartPort(pty.slavePath(), error, detail);
    ASSERT_TRUE(holder) << detail;

    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {(dir / "ttyMissing").string(), "no such device"},
        {dir.string(), "is a directory"},
        {plain.string(), "plain file"},
        {"/dev/null", "not a terminal"},
        {"", "no device path"},
        {pty.slavePath(), "busy"},
    };
    for (const Case& c : cases) {
        error = -1;
        detail.clear();
        EXPECT_FALSE(openUartPort(c.path, error, detail)) << c.path;
        EXPECT_EQ(error, MDB_ERR_PORT_OPEN) << c.path;
        EXPECT_NE(detail.find(c.path), std::string::npos) << detail;
        EXPECT_NE(detail.find(c.reason), std::string::npos) << detail;
    }
    fs::remove_all(dir);
}

TEST(UartOpen, PermissionDeniedPointsToTheDialoutGroup) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root opens any file";
    namespace fs = std::filesystem;
    fs::path locked = fs::temp_directory_path() / ("uart-locked-" + std::to_string(getpid()));
    std::ofstream(locked) << "";
    fs::permissions(locked, fs::perms::none);
    int error = -1;
    std::string detail;
    EXPECT_FALSE(openUartPort(locked.string(), error, detail));
    EXPECT_EQ(error, MDB_ERR_PORT_OPEN);
    EXPECT_NE(detail.find("permission denied"), std::string::npos) << detail;
    EXPECT_NE(detail.find("dialout"), std::string::npos) << detail;
    fs::remove(locked);
}
