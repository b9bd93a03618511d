/*
 * Carries 9-bit words over a connected TCP socket as pairs of bytes. receive collects bytes in
 * m_pending and takes words from m_next onwards, so a word split between two reads is put together
 * again. A failure in either direction sets m_closed, after which send fails at once and receive
 * fails when its buffered words are used up.
 */
#include "simserver/StreamPort.h"

#include "Ravlok32.h"

#include <algorithm>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velt::mdbsim {

using ravlok::link::Word;

namespace {
// A master that reads none of our replies for this long has gone; it must not stall the server.
constexpr int kSendStallMs = 1000;
} // namespace

StreamPort::StreamPort(int fd) : m_fd(fd) {
    int one = 1; // a reply must leave at once, not wait for more
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

StreamPort::~StreamPort() {
    ::close(m_fd);
}

int StreamPort::send(std::span<const Word> words) {
    if (m_closed)
        return MDB_ERR_IO;
    std::vector<uint8_t> bytes;
    bytes.reserve(words.size() * 2);
    // The word 0x08 with the mode bit goes out as the bytes 08 01, without it as 08 00.
    for (Word w : words) {
        bytes.push_back(ravlok::link::byteOf(w));
        bytes.push_back(ravlok::link::modeOf(w) ? 1 : 0);
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // The socket may take part of the bytes, so done marks where to go on. MSG_DONTWAIT keeps
        // a full buffer from blocking here; the poll below limits that wait.
        const ssize_t n =
            ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, kSendStallMs) > 0)
                continue;
        }
        // A stalled master ends here too. Part of a word may already be sent, so the stream could
        // not be resumed in step.
        m_closed = true;
        return MDB_ERR_IO;
    }
    return MDB_OK;
}

int StreamPort::receive(Word& word, std::chrono::microseconds timeout) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + timeout;
    for (;;) {
        if (m_pending.size() - m_next >= 2) {
            word = static_cast<Word>(m_pending[m_next] |
                                     ((m_pending[m_next + 1] & 1) ? ravlok::link::kModeBit : 0));
            m_next += 2;
            return MDB_OK;
        }
        // Checked after the buffer, so words that arrived before the close are still delivered.
        if (m_closed)
            return MDB_ERR_IO;
        // Keep at most half a word: the buffer never grows however much the master sends.
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(m_next));
        m_next = 0;
        // Worked out anew each round, so interruptions and half words do not extend the timeout. A
        // deadline already past gives 0, which still picks up bytes that are waiting.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        pollfd p{m_fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_closed = true;
            continue;
        }
        // A lone first byte stays in m_pending and is completed by a later call.
        if (n == 0)
            return MDB_ERR_NO_RESPONSE;
        uint8_t buf[512];
        const ssize_t got = ::recv(m_fd, buf, sizeof buf, 0);
        if (got > 0)
            m_pending.insert(m_pending.end(), buf, buf + got);
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            m_closed = true;
    }
}

int StreamPort::busReset() {
    return MDB_ERR_UNSUPPORTED;
}

} // namespace velt::mdbsim
