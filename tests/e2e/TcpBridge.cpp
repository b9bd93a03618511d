/*
 * Forwards bytes between loopback connections on its own port and the target port, one outgoing
 * connection for each accepted one. A worker thread polls the listener and all the pairs, while
 * pull() and plugIn() change them from the caller's thread, so m_mutex guards both. The port is
 * chosen once and kept, so a client finds the bridge at the same place after plugIn().
 */
#include "tests/e2e/TcpBridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

TcpBridge::TcpBridge(uint16_t target) : m_target(target) {
    // Listening comes before the thread starts, so port() is valid once the constructor returns,
    // and a failure throws with no thread to join.
    listen();
    m_thread = std::thread([this] { run(); });
}

TcpBridge::~TcpBridge() {
    m_stop = true;
    m_thread.join();
    // No lock is needed here: the thread that shared the pairs has been joined.
    dropAll();
    if (m_listener >= 0)
        ::close(m_listener);
}

void TcpBridge::listen() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets plugIn() bind the same port again while connections of the old listener are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // m_port is 0 the first time, so the system picks a free port; getsockname reads it back for
    // later calls.
    sockaddr_in a = loopback(m_port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        throw std::runtime_error("the bridge cannot listen");
    }
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    m_port = ntohs(a.sin_port);
    std::lock_guard guard(m_mutex);
    m_listener = fd;
}

// The caller holds m_mutex, or the thread has ended.
void TcpBridge::dropAll() {
    for (auto [a, b] : m_pairs) {
        ::close(a);
        ::close(b);
    }
    m_pairs.clear();
}

void TcpBridge::pull() {
    std::lock_guard guard(m_mutex);
    dropAll();
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
}

void TcpBridge::plugIn() {
    listen();
}

void TcpBridge::run() {
    char buf[4096];
    while (!m_stop) {
        std::vector<pollfd> fds;
        {
            // The list is copied under the lock and polled without it, so pull() need not wait for
            // the poll.
            std::lock_guard guard(m_mutex);
            if (m_listener >= 0)
                fds.push_back({m_listener, POLLIN, 0});
            for (auto [a, b] : m_pairs) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
        }
        // The 20 ms limit is how soon the loop notices m_stop or a new listener.
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;
        std::lock_guard guard(m_mutex);
        for (const pollfd& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (p.fd == m_listener) {
                const int near = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (near < 0)
                    continue;
                const int far = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = loopback(m_target);
                if (::connect(far, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    ::close(near);
                    ::close(far);
                    continue;
                }
                const int one = 1;
                ::setsockopt(near, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                ::setsockopt(far, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                m_pairs.emplace_back(near, far);
                continue;
            }
            for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it) {
                if (p.fd != it->first && p.fd != it->second)
                    continue;
                const int to = p.fd == it->first ? it->second : it->first;
                const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
                // An ended connection, an error and a partial send all drop both sides;
                // MSG_NOSIGNAL turns a SIGPIPE into an error result.
                if (n <= 0 || ::send(to, buf, size_t(n), MSG_NOSIGNAL) != n) {
                    ::close(it->first);
                    ::close(it->second);
                    m_pairs.erase(it);
                }
                // Needed after the erase too, which leaves the iterator invalid.
                break;
            }
        }
    }
}
