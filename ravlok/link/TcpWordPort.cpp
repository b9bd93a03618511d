#include "link/TcpWordPort.h"

#include "Ravlok32.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ravlok::link {
namespace {

constexpr int kConnectTimeoutMs = 3000;
// The most one discard reads: a second of words at 9600 baud, many times over.
constexpr size_t kMaxDiscard = 64 * 1024;

// Connects one address with a time limit, so that an unreachable host cannot hang the caller.
int connectWithin(const addrinfo* ai, std::string& why) {
    int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            why = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, kConnectTimeoutMs);
        int err = 0;
        socklen_t len = sizeof err;
        if (n <= 0) {
            why = n == 0 ? "no answer within 3 s" : std::strerror(errno);
            ::close(fd);
            return -1;
        }
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            why = std::strerror(err);
            ::close(fd);
            return -1;
        }
    }
    int one = 1; // words must leave at once, not wait for more
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

std::unique_ptr<TcpWordPort> TcpWordPort::connect(const std::string& host, uint16_t port,
                                                  int& error, std::string& detail) {
    const std::string name = host + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int g = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (g != 0) {
        error = MDB_ERR_PORT_OPEN;
        detail = name + ": " + ::gai_strerror(g);
        return nullptr;
    }
    std::string why = "no address";
    int fd = -1;
    for (addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next)
        fd = connectWithin(ai, why);
    ::freeaddrinfo(list);
    if (fd < 0) {
        error = MDB_ERR_PORT_OPEN;
        detail = name + ": " + why;
        return nullptr;
    }
    error = MDB_OK;
    return std::unique_ptr<TcpWordPort>(new TcpWordPort(fd, name));
}

TcpWordPort::TcpWordPort(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}

TcpWordPort::~TcpWordPort() {
    ::close(m_fd);
}

int TcpWordPort::send(std::span<const Word> words) {
    if (m_closed)
        return MDB_ERR_IO;
    std::vector<uint8_t> bytes;
    bytes.reserve(words.size() * 2);
    for (Word w : words) {
        bytes.push_back(byteOf(w));
        bytes.push_back(modeOf(w) ? 1 : 0);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0)
                continue;
        }
        m_closed = true;
        return MDB_ERR_IO;
    }
    return MDB_OK;
}

bool TcpWordPort::takeWord(Word& word) {
    if (m_pending.size() < 2)
        return false;
    word = static_cast<Word>(m_pending[0] | ((m_pending[1] & 1) ? kModeBit : 0));
    m_pending.erase(m_pending.begin(), m_pending.begin() + 2);
    return true;
}

int TcpWordPort::receive(Word& word, std::chrono::microseconds timeout) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    for (;;) {
        if (takeWord(word))
            return MDB_OK;
        if (m_closed)
            return MDB_ERR_IO;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock::now());
        if (left.count() <= 0)
            return MDB_ERR_NO_RESPONSE;
        timespec ts{static_cast<time_t>(left.count() / 1000000),
                    static_cast<long>(left.count() % 1000000) * 1000};
        pollfd p{m_fd, POLLIN, 0};
        const int n = ::ppoll(&p, 1, &ts, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_closed = true;
            return MDB_ERR_IO;
        }
        if (n == 0)
            continue; // the deadline check above decides
        uint8_t buf[256];
        const ssize_t got = ::recv(m_fd, buf, sizeof buf, 0);
        if (got > 0) {
            m_rxTotal += static_cast<uint64_t>(got);
            const size_t skip = std::min<size_t>(m_skip, static_cast<size_t>(got));
            m_skip -= skip;
            m_pending.insert(m_pending.end(), buf + skip, buf + got);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            m_closed = true; // the peer closed: whatever half word is left can never complete
        }
    }
}

void TcpWordPort::discardInput() {
    // Bounded: a peer that floods the line must not keep us here. What is left after the bound
    // is dropped by the next discard, and a reply read meanwhile is checked by the framer.
    uint8_t buf[256];
    for (size_t dropped = 0; dropped < kMaxDiscard;) {
        const ssize_t got = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (got > 0) {
            m_rxTotal += static_cast<uint64_t>(got);
            dropped += static_cast<size_t>(got);
            continue;
        }
        if (got == 0)
            m_closed = true;
        break;
    }
    m_pending.clear();
    // Half a stale word: its second byte is still on the way and must not start a new word.
    m_skip = m_rxTotal % 2;
}

int TcpWordPort::busReset() {
    return MDB_ERR_UNSUPPORTED; // the stream has no way to send a break
}

std::string TcpWordPort::describe() const {
    return "tcp " + m_name;
}

} // namespace ravlok::link
