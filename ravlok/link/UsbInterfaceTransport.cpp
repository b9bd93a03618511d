/*
 * Runs MDB transactions through a USB interface that speaks ASCII lines over a serial tty. open
 * sets up the line, asks for the version and switches the interface to master mode; transact then
 * sends one "R" line per request and sorts the "p" line that comes back into an Outcome. Both ask
 * and transact drop old input, send through sendLine and collect whole lines with readLine, which
 * keeps unread bytes in m_buffer. Replies carry no number and are matched by their letter alone,
 * so only one command may be outstanding at a time.
 */
#include "link/UsbInterfaceTransport.h"

#include "link/Clock.h"
#include "link/Ports.h"

#include "Ravlok32.h"

#include <array>
#include <optional>

namespace ravlok::link {

namespace {

using Clock = std::chrono::steady_clock;

// Longer than any reply line ("p," and 36 bytes in hex); a peer that sends more without a line
// end is not speaking this protocol.
constexpr size_t kMaxLine = 256;
// Data bytes in one reply, so at most 72 hex digits after "p,"; parseHex rejects more.
constexpr size_t kMaxReplyBytes = 36;

// Raw 8-bit, no parity, 115200 baud. Echo would send the interface its own replies back, and line
// editing or CR translation would alter them before readLine sees them.
termios interfaceLineSettings(const termios& original) {
    termios t = original;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSTOPB | CRTSCTS | PARENB | CMSPAR);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    // The waiting is done by readSome in ppoll, and its hang-up test counts on VMIN being 0.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    return t;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// All or nothing: "1A05" gives 0x1A and 0x05, while an empty text, the odd-length "1A0" or a
// single bad digit gives nullopt.
std::optional<std::vector<uint8_t>> parseHex(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kMaxReplyBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hexDigit(text[i]);
        int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        // '3' and 'F' give 3 << 4 | 15, which is 0x3F.
        bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return bytes;
}

void appendHex(std::string& out, uint8_t b) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
}

// "R,<AA>" or "R,<AA>,<data>", upper-case hex.
std::string requestLine(std::span<const uint8_t> request) {
    // {0x0B} becomes "R,0B" and {0x0C, 0xFF, 0x01} becomes "R,0C,FF01". front() needs at least one
    // byte; transact turns empty requests away before this.
    std::string line = "R,";
    appendHex(line, request.front());
    if (request.size() > 1) {
        line += ',';
        for (uint8_t b : request.subspan(1))
            appendHex(line, b);
    }
    return line;
}

// A reply line is a lower-case letter, a comma and the text.
bool isReplyTo(const std::string& line, char letter) {
    // The minimum of two characters lets callers cut the prefix with substr(2) even when no text
    // follows.
    return line.size() >= 2 && line[0] == letter && line[1] == ',';
}

// Separates a well-formed line meant for another command from junk: transact skips the first and
// gives up on the second.
bool isAnyReply(const std::string& line) {
    return line.size() >= 2 && line[0] >= 'a' && line[0] <= 'z' && line[1] == ',';
}

// The version goes into texts for the user; keep it short and printable whatever arrives.
std::string printable(const std::string& text) {
    std::string out;
    // Where char is signed, bytes from 0x80 up are negative, fail the first comparison and become
    // '?' as well.
    for (char c : text.substr(0, 40))
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}

} // namespace

std::unique_ptr<UsbInterfaceTransport>
UsbInterfaceTransport::open(const std::string& path, int& error, std::string& detail) {
    return open(path, error, detail, Timeouts{});
}

std::unique_ptr<UsbInterfaceTransport> UsbInterfaceTransport::open(const std::string& path,
                                                                   int& error, std::string& detail,
                                                                   Timeouts timeouts) {
    auto device = UartDevice::open(path, error, detail);
    if (!device)
        return nullptr;
    if (!device->apply(interfaceLineSettings(device->original()), detail)) {
        error = MDB_ERR_PORT_OPEN;
        return nullptr;
    }
    device->discardInput();
    // t owns the device from here on, so each failed return below also closes the port and
    // restores its settings.
    std::unique_ptr<UsbInterfaceTransport> t(
        new UsbInterfaceTransport(std::move(device), timeouts));

    auto lost = [&] {
        error = MDB_ERR_PORT_OPEN;
        detail = path + ": the interface stopped answering or was unplugged while opening";
        return nullptr;
    };
    // Older firmware may not know "V"; the version only goes into the description.
    std::string reply;
    switch (t->ask("V", 'v', reply)) {
    case Read::Line:
        t->m_version = printable(reply);
        break;
    case Read::Timeout:
        break;
    case Read::Closed:
        return lost();
    }
    // Unlike the version, this answer is required: silence, or any text but "ACK", fails the open.
    switch (t->ask("M,1", 'm', reply)) {
    case Read::Line:
        if (reply == "ACK") {
            // Set only once the interface has agreed, because this flag makes the destructor send
            // "M,0".
            t->m_master = true;
            break;
        }
        error = MDB_ERR_PORT_OPEN;
        detail = path + ": the interface answered \"m," + printable(reply) +
                 "\" to \"M,1\" (master mode) instead of \"m,ACK\"";
        return nullptr;
    case Read::Timeout:
        error = MDB_ERR_PORT_OPEN;
        detail = path + ": no answer to \"M,1\" (master mode) within " +
                 std::to_string(timeouts.handshake.count()) +
                 " ms; is this a USB MDB interface with the ASCII protocol?";
        return nullptr;
    case Read::Closed:
        return lost();
    }
    error = MDB_OK;
    detail.clear();
    return t;
}

UsbInterfaceTransport::UsbInterfaceTransport(std::unique_ptr<UartDevice> device, Timeouts timeouts)
    : m_device(std::move(device)), m_timeouts(timeouts) {}

// m_device is destroyed only after this body. The drain lets "M,0" leave the port before
// UartDevice restores the old speed, which could garble it.
UsbInterfaceTransport::~UsbInterfaceTransport() {
    // Leave master mode so the interface does not keep the bus busy; nobody waits for the answer.
    if (m_master && sendLine("M,0"))
        tcdrain(m_device->fd());
}

// True means the kernel took the whole line, not that the interface has received it.
bool UsbInterfaceTransport::sendLine(const std::string& line) {
    std::string out = line + '\n';
    return m_device->writeAll(std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size()));
}

// Lines already buffered are handed out first, one per call, without a look at the deadline. A
// partial line stays in m_buffer for the next call, even after a timeout.
UsbInterfaceTransport::Read UsbInterfaceTransport::readLine(std::string& line,
                                                            Clock::time_point deadline) {
    for (;;) {
        size_t end = m_buffer.find('\n');
        if (end == std::string::npos && m_buffer.size() > kMaxLine)
            end = m_buffer.size(); // hand the junk up as one line; it parses as nothing
        if (end != std::string::npos) {
            // For an overlong buffer without a line end, end equals its size: all of it becomes
            // the line, and erase, which stops at the end of the string, empties the buffer.
            line.assign(m_buffer, 0, end);
            m_buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty())
                return Read::Line;
            if (Clock::now() >= deadline)
                return Read::Timeout; // blank lines that keep coming
            continue;
        }
        // At most 256 bytes are held at this point and one read adds up to 256, so m_buffer never
        // grows past 512.
        std::array<uint8_t, 256> chunk{};
        long n = m_device->readSome(chunk, deadline);
        if (n < 0)
            return Read::Closed;
        if (n == 0)
            return Read::Timeout;
        m_buffer.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(n));
    }
}

// Lines with another letter are skipped. reply is written only when Read::Line is returned: for
// 'v', the line "v,1.2" leaves "1.2" in it.
UsbInterfaceTransport::Read UsbInterfaceTransport::ask(const std::string& line, char letter,
                                                       std::string& reply) {
    m_device->discardInput();
    m_buffer.clear();
    if (!sendLine(line))
        return Read::Closed;
    // One deadline covers the whole exchange, so skipped lines do not extend it.
    auto deadline = Clock::now() + m_timeouts.handshake;
    std::string got;
    for (;;) {
        Read r = readLine(got, deadline);
        if (r != Read::Line)
            return r;
        if (isReplyTo(got, letter)) {
            reply = got.substr(2);
            return Read::Line;
        }
        // readLine may return buffered lines after the deadline, so this loop has to check the
        // time itself.
        if (Clock::now() >= deadline)
            return Read::Timeout;
    }
}

Exchange UsbInterfaceTransport::transact(std::span<const uint8_t> request) {
    Exchange ex;
    ex.startUs = nowUs();
    // Every return goes through here, so that the outcome and the end time are set on failures
    // too.
    auto finish = [&](Outcome o) {
        ex.outcome = o;
        ex.endUs = nowUs();
        return ex;
    };
    if (request.empty())
        return finish(Outcome::Garbage);

    // A reply that came after its request gave up must not be read as this one's.
    m_device->discardInput();
    m_buffer.clear();
    if (!sendLine(requestLine(request)))
        return finish(Outcome::Disconnected);

    auto deadline = Clock::now() + m_timeouts.reply;
    std::string line;
    for (;;) {
        switch (readLine(line, deadline)) {
        case Read::Timeout:
            return finish(Outcome::Timeout);
        case Read::Closed:
            return finish(Outcome::Disconnected);
        case Read::Line:
            break;
        }
        if (!isReplyTo(line, 'p')) {
            // Lines that keep coming must not hold the caller past its deadline: the read only
            // checks it while the interface is quiet.
            if (isAnyReply(line) && Clock::now() < deadline)
                continue; // another command's or mode's line, not ours
            // Only other commands' lines came before time ran out, which counts as no answer, not
            // as garbage.
            if (isAnyReply(line))
                return finish(Outcome::Timeout);
            return finish(Outcome::Garbage);
        }
        // The view points into line, which must not be read into again while text is in use; each
        // path below returns first.
        std::string_view text = std::string_view(line).substr(2);
        if (text == "ACK")
            return finish(Outcome::Ack);
        if (text == "NACK")
            return finish(Outcome::Timeout); // a NAK or silence; see the header
        auto data = parseHex(text);
        // A bare "p," ends here as well, since parseHex refuses an empty text.
        if (!data)
            return finish(Outcome::Garbage);
        ex.data = std::move(*data);
        return finish(Outcome::Data);
    }
}

// Sends nothing; the caller learns from the code that no reset took place.
int UsbInterfaceTransport::busReset() {
    return MDB_ERR_UNSUPPORTED;
}

int UsbInterfaceTransport::setAuxOutputs(uint8_t, uint8_t) {
    return MDB_ERR_NO_AUX_OUTPUTS;
}

// With version "1.2" the text ends in " (1.2)"; without one the brackets are left out.
std::string UsbInterfaceTransport::describe() const {
    std::string text = "USB MDB interface " + m_device->path();
    if (!m_version.empty())
        text += " (" + m_version + ")";
    return text;
}

// Hands the result out as a plain Transport, opened with the default timeouts.
std::unique_ptr<Transport> openUsbInterface(const std::string& path, int& error,
                                            std::string& detail) {
    return UsbInterfaceTransport::open(path, error, detail);
}

} // namespace ravlok::link
