/*
 * Puts the simulated bus behind a loopback TCP socket. The constructor opens the listening socket
 * and starts a thread that runs run(), which accepts a connection and stays in serve() until it
 * ends. There, two bytes read make one word for the bus, and the reply words go back in the same
 * form. The destructor raises m_stop and joins the thread before it closes the listening socket,
 * which the thread still polls until then.
 */
#include "bench/TcpSimBridge.h"

#include "Ravlok32.h"
#include "link/Word.h"
#include "sim/DefaultSimBus.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <vector>

namespace bench {

TcpSimBridge::TcpSimBridge() : m_bus(ravlok::sim::makeDefaultSimBus()) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return;
    // The port stays zero, so the system picks a free one at bind; getsockname then reads back
    // which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 1) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(m_listen);
        // Makes ok() report the failure and keeps the destructor from closing the descriptor
        // again.
        m_listen = -1;
        return;
    }
    m_port = ntohs(addr.sin_port);
    // Started last, once the socket and port are set, because the thread uses m_listen at once.
    m_thread = std::thread([this] { run(); });
}

TcpSimBridge::~TcpSimBridge() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void TcpSimBridge::use(const std::function<void(ravlok::sim::SimBus&)>& f) {
    // Held for as long as f runs, so f should be short: the bridge's own bus calls wait for it.
    const std::lock_guard guard(m_bus->mutex());
    f(*m_bus);
}

void TcpSimBridge::run() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        // The 50 ms limit bounds how long a raised m_stop goes unnoticed while nobody connects.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        serve(fd);
        ::close(fd);
    }
}

void TcpSimBridge::serve(int fd) {
    using ravlok::link::Word;
    uint8_t pair[2];
    size_t have = 0;
    while (!m_stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::read(fd, pair + have, 2 - have);
        if (n <= 0)
            return; // the master closed the line
        // TCP may deliver one byte of a pair alone; it is kept and the next read fetches the
        // other.
        have += size_t(n);
        if (have < 2)
            continue;
        have = 0;
        // Bytes 0x0B, 0x01 become the word 0x10B; the other bits of the second byte are dropped.
        const Word w = Word(pair[0] | (pair[1] & 1) << 8);
        std::vector<uint8_t> out;
        m_bus->send({&w, 1}); // the bus locks itself for each call
        Word reply = 0;
        // Virtual time: a reply word comes at once, however late the device would be.
        while (m_bus->receive(reply, std::chrono::seconds(1)) == MDB_OK) {
            out.push_back(uint8_t(reply & 0xFF));
            out.push_back(uint8_t(reply >> 8 & 1));
        }
        if (!out.empty() && ::write(fd, out.data(), out.size()) != ssize_t(out.size()))
            return;
    }
}

} // namespace bench
