#include "link/UartWordPort.h"

#include "link/Ports.h"

#include "Ravlok32.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/ioctl.h>

namespace ravlok::link {

namespace {

using namespace std::chrono_literals;

constexpr auto kBreak = 110ms;    // MDB asks for at least 100 ms
constexpr auto kSetup = 210ms;    // and at least 200 ms of quiet after it
constexpr auto kTemtLimit = 50ms; // a full 16-byte FIFO at 9600 baud empties in about 18 ms

termios mdbLineSettings(const termios& original) {
    termios t = original;
    t.c_cflag &= ~(CSIZE | CSTOPB | CRTSCTS | PARODD);
    t.c_cflag |= CS8 | CREAD | CLOCAL | PARENB | CMSPAR;
    t.c_iflag &= ~(IGNPAR | ISTRIP | IXON | IXOFF | IXANY | BRKINT | ICRNL | INLCR | IGNCR | IUCLC);
    t.c_iflag |= INPCK | PARMRK | IGNBRK;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return t;
}

} // namespace

std::unique_ptr<UartWordPort> UartWordPort::open(const std::string& path, int& error,
                                                 std::string& detail) {
    auto device = UartDevice::open(path, error, detail);
    if (!device)
        return nullptr;
    termios settings = mdbLineSettings(device->original());
    termios applied{};
    if (!device->apply(settings, detail) || tcgetattr(device->fd(), &applied) != 0) {
        error = MDB_ERR_PORT_OPEN;
        return nullptr;
    }
    // A driver without stick parity drops CMSPAR and would send every word with the same mode
    // bit. PARENB is not checked: a pseudo-terminal clears it, having no parity at all.
    if (!(applied.c_cflag & CMSPAR) || (applied.c_iflag & PARMRK) == 0) {
        error = MDB_ERR_PORT_OPEN;
        detail = path + ": the serial driver does not offer mark/space parity, which 9-bit MDB "
                        "needs";
        return nullptr;
    }
    device->discardInput();
    return std::unique_ptr<UartWordPort>(new UartWordPort(std::move(device), settings));
}

UartWordPort::UartWordPort(std::unique_ptr<UartDevice> device, const termios& settings)
    : m_device(std::move(device)), m_settings(settings) {}

int UartWordPort::setMarkParity(bool mark) {
    if (mark)
        m_settings.c_cflag |= PARODD;
    else
        m_settings.c_cflag &= ~PARODD;
    if (tcsetattr(m_device->fd(), TCSANOW, &m_settings) != 0)
        return MDB_ERR_IO;
    m_mark = mark;
    return MDB_OK;
}

// Parity may only change once the last word has left the shift register; otherwise the address
// byte goes out with the data's parity and nobody answers. The line status register tells that
// within a word time; tcdrain works everywhere but sleeps in scheduler ticks.
int UartWordPort::waitUntilSent() {
    int fd = m_device->fd();
    auto limit = std::chrono::steady_clock::now() + kTemtLimit;
    for (;;) {
        int lsr = 0;
        if (ioctl(fd, TIOCSERGETLSR, &lsr) != 0)
            break;
        if (lsr & TIOCSER_TEMT)
            return MDB_OK;
        if (std::chrono::steady_clock::now() > limit)
            break;
        std::this_thread::yield();
    }
    return tcdrain(fd) == 0 ? MDB_OK : MDB_ERR_IO;
}

int UartWordPort::send(std::span<const Word> words) {
    if (words.empty())
        return MDB_OK;
    // An address word starts a new block: whatever came in before cannot be its reply.
    if (modeOf(words.front()))
        discardInput();
    std::array<uint8_t, 64> bytes{};
    size_t i = 0;
    while (i < words.size()) {
        bool mark = modeOf(words[i]);
        size_t n = 0;
        while (i < words.size() && modeOf(words[i]) == mark && n < bytes.size())
            bytes[n++] = byteOf(words[i++]);
        if (mark != m_mark) {
            if (int rc = waitUntilSent(); rc != MDB_OK)
                return rc;
            if (int rc = setMarkParity(mark); rc != MDB_OK)
                return rc;
        }
        if (!m_device->writeAll(std::span(bytes.data(), n)))
            return MDB_ERR_IO;
    }
    // Receiving needs space parity, or every reply word would look marked.
    if (m_mark) {
        if (int rc = waitUntilSent(); rc != MDB_OK)
            return rc;
        return setMarkParity(false);
    }
    return MDB_OK;
}

int UartWordPort::receive(Word& word, std::chrono::microseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_next == m_words.size()) {
        m_words.clear();
        m_next = 0;
        std::array<uint8_t, 64> buffer{};
        long n = m_device->readSome(buffer, deadline);
        if (n < 0)
            return MDB_ERR_IO;
        if (n == 0)
            return MDB_ERR_NO_RESPONSE;
        m_decoder.feed(std::span(buffer.data(), static_cast<size_t>(n)), m_words);
    }
    word = m_words[m_next++];
    return MDB_OK;
}

void UartWordPort::discardInput() {
    m_device->discardInput();
    m_decoder.reset();
    m_words.clear();
    m_next = 0;
}

int UartWordPort::busReset() {
    int fd = m_device->fd();
    if (int rc = waitUntilSent(); rc != MDB_OK)
        return rc;
    if (ioctl(fd, TIOCSBRK) == 0) {
        std::this_thread::sleep_for(kBreak);
        if (ioctl(fd, TIOCCBRK) != 0)
            return MDB_ERR_IO;
    } else if (tcsendbreak(fd, 0) != 0) { // Linux holds it for 250 to 500 ms
        return MDB_ERR_IO;
    }
    std::this_thread::sleep_for(kSetup);
    discardInput();
    return MDB_OK;
}

std::string UartWordPort::describe() const {
    return m_device->path();
}

std::unique_ptr<WordPort> openUartPort(const std::string& path, int& error, std::string& detail) {
    return UartWordPort::open(path, error, detail);
}

} // namespace ravlok::link
