/*
 * Plays the far end of a bus line over loopback TCP. The constructor opens the listening socket
 * and starts a thread, which takes one connection and works through the script until it ends, a
 * Close step comes, or a read or send fails. Words from the master collect under m_mutex, and
 * received() copies them out for the test thread. The script is not changed once the thread runs,
 * so it needs no lock.
 */
#include "LinkFixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace ravlok::testkit {

PeerStep expectWords(int n) {
    return {PeerStep::Kind::Expect, n, {}, 0};
}
PeerStep sendWords(std::vector<link::Word> words) {
    return {PeerStep::Kind::Send, 0, std::move(words), 0};
}
PeerStep pauseMs(int ms) {
    return {PeerStep::Kind::Pause, 0, {}, ms};
}
int listenOnLoopback(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port is still 0 at bind, so the system picks a free one, and getsockname writes that
    // choice back into addr.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd, 1) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

PeerStep closeLine() {
    return {PeerStep::Kind::Close, 0, {}, 0};
}

ScriptedPeer::ScriptedPeer(std::vector<PeerStep> script) : m_script(std::move(script)) {
    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns.
    m_listen = listenOnLoopback(m_port);
    m_thread = std::thread([this] { run(); });
}

// The shutdown wakes a thread still waiting for a connection, sparing the 5 second timeout. The
// descriptor is closed only after the join, so run() cannot use a number that has been given out
// again.
ScriptedPeer::~ScriptedPeer() {
    ::shutdown(m_listen, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
}

std::vector<link::Word> ScriptedPeer::received(bool finished) {
    // After the first join the thread is no longer joinable, so repeated calls just return the
    // words.
    if (finished && m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    return m_received;
}

void ScriptedPeer::run() {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0)
        return;
    const int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0)
        return;
    bool open = true;
    for (const PeerStep& step : m_script) {
        if (!open)
            break;
        switch (step.kind) {
        case PeerStep::Kind::Expect:
            for (int i = 0; i < step.count && open; ++i) {
                uint8_t b[2];
                size_t got = 0;
                // TCP may deliver one byte of a word by itself, so this reads on until both are
                // there.
                while (got < 2) {
                    pollfd r{fd, POLLIN, 0};
                    // A timeout becomes 0 and so ends the script just as a closed connection does.
                    const ssize_t n = ::poll(&r, 1, 5000) > 0 ? ::recv(fd, b + got, 2 - got, 0) : 0;
                    if (n <= 0) {
                        open = false;
                        break;
                    }
                    got += static_cast<size_t>(n);
                }
                if (open) {
                    std::lock_guard lock(m_mutex);
                    // Bytes 0x08 and 0x01 give the word 0x108; the upper seven bits of the second
                    // byte are ignored.
                    m_received.push_back(static_cast<link::Word>(b[0] | ((b[1] & 1) << 8)));
                }
            }
            break;
        case PeerStep::Kind::Send: {
            std::vector<uint8_t> bytes;
            for (link::Word w : step.words) {
                bytes.push_back(link::byteOf(w));
                bytes.push_back(link::modeOf(w) ? 1 : 0);
            }
            // A short send ends the script. MSG_NOSIGNAL keeps a closed connection from killing
            // the test process with SIGPIPE.
            open = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(bytes.size());
            break;
        }
        case PeerStep::Kind::Pause:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            break;
        case PeerStep::Kind::Close:
            open = false;
            break;
        }
    }
    ::close(fd);
}

} // namespace ravlok::testkit
