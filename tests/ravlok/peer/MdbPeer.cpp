/*
 * Plays a peripheral on a loopback socket, with faults on demand. The thread in run() accepts one
 * client and reads its words: one with the mode bit starts a block for answer(), and one without
 * it, outside a block, is the master's ACK, RET or NAK for control(). A data reply is kept until
 * the master reacts to it, and a poll reply that was not acknowledged is saved and repeated at the
 * next poll, so no event gets lost. The test's thread, the flood thread and run() share this state
 * under m_mutex.
 */
#include "peer/MdbPeer.h"

#include "fixtures/LinkFixtures.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace ravlok::testkit {
namespace {

using link::Word;

// The low three bits of the address byte: 0x08 & 0x07 is 0.
constexpr uint8_t kResetCommand = 0;
// Noise on the line: data words that never reach a word with the mode bit.
const std::vector<Word> kNoise = {0x0A5, 0x05A, 0x0C3};

} // namespace

const char* faultName(PeerFault f) {
    switch (f) {
    case PeerFault::None:
        return "none";
    case PeerFault::Nak:
        return "NAK";
    case PeerFault::Ret:
        return "RET";
    case PeerFault::BadChecksumOnce:
        return "bad CHK once";
    case PeerFault::BadChecksumTwice:
        return "bad CHK twice";
    case PeerFault::Late:
        return "late answer";
    case PeerFault::Silence:
        return "silence";
    case PeerFault::Garbage:
        return "garbage";
    case PeerFault::Disconnect:
        return "disconnect mid-frame";
    case PeerFault::Mute:
        return "answer lost";
    case PeerFault::LateByTime:
        return "late after the last retry";
    case PeerFault::Replace:
        return "replaced answer";
    }
    // Reached only by a value outside the enumerators above. Without a default label, the compiler
    // can warn when a new one is not handled.
    return "?";
}

// The socket listens before the thread starts, so a client can connect as soon as the constructor
// returns and waits in the queue until run() accepts it.
MdbPeer::MdbPeer(std::unique_ptr<PeerDevice> device, FaultPlan plan)
    : m_device(std::move(device)), m_plan(std::move(plan)) {
    m_listen = listenOnLoopback(m_port);
    m_thread = std::thread([this] { run(); });
}

// The order matters. The flag ends the flood and, within one poll interval, readWord(); the
// shutdown wakes a run() that still waits for its client. The listening socket is closed only
// after the join, so the thread never uses a descriptor that has been given away again.
MdbPeer::~MdbPeer() {
    m_stop = true;
    if (m_flood.joinable())
        m_flood.join();
    ::shutdown(m_listen, SHUT_RDWR);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
}

// Waits until the peer has dealt with everything sent so far: it has finished, or it sits in
// poll() with nothing left to read.
void MdbPeer::settle() {
    // Bounded, so that a peer that hangs fails the test's assertions instead of the whole run.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < giveUp) {
        {
            std::lock_guard lock(m_mutex);
            int unread = 0;
            // The flag alone is not enough: it is still set for a moment after new bytes have
            // arrived.
            if (m_done || (m_waiting && ::ioctl(m_fd, FIONREAD, &unread) == 0 && unread == 0))
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// True as soon as answer() picks the fault. A late answer may still be owed at that point.
bool MdbPeer::faultPlayed() {
    std::lock_guard lock(m_mutex);
    return m_played;
}

// Starts the count afresh, so the plan's occurrence refers to blocks that arrive from now on.
void MdbPeer::arm(FaultPlan plan) {
    std::lock_guard lock(m_mutex);
    m_plan = std::move(plan);
    m_seen = 0;
    m_played = false;
}

// While deaf, the peer still reads and records blocks, but neither answers them nor reacts to ACK,
// RET or NAK.
void MdbPeer::setDeaf(bool deaf) {
    std::lock_guard lock(m_mutex);
    m_deaf = deaf;
}

// Compares from the address byte on; the CHK is not part of a recorded block. Repetitions count
// separately, and an empty prefix counts every block for this device.
int MdbPeer::blocksSeen(const std::vector<uint8_t>& prefix) {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_blocks.begin(), m_blocks.end(), [&](const auto& b) {
        return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
    }));
}

void MdbPeer::flood(std::chrono::milliseconds duration) {
    // Assigning to a thread that is still joinable would terminate the process, so a second call
    // waits until the first flood is over.
    if (m_flood.joinable())
        m_flood.join();
    const auto until = std::chrono::steady_clock::now() + duration;
    m_flood = std::thread([this, until] { runFlood(until); });
}

void MdbPeer::runFlood(std::chrono::steady_clock::time_point until) {
    // Bursts of whole words under the lock, so that the answers stay aligned between the noise,
    // and so close together that the master never finds the line quiet.
    std::vector<Word> burst;
    for (size_t i = 0; i < 65536; ++i)
        burst.push_back(kNoise[i % kNoise.size()]);
    while (!m_stop && std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard lock(m_mutex);
            // No client has connected yet, or the line is already closed.
            if (m_fd >= 0 && !m_done)
                send(burst);
        }
        std::this_thread::yield(); // let an answer in between
    }
}

// How long after its due time the LateByTime answer really went out; tests can allow for a slow
// machine with it.
std::chrono::milliseconds MdbPeer::lateAnswerOvershoot() {
    std::lock_guard lock(m_mutex);
    return m_overshoot;
}

double MdbPeer::reportedValue() {
    std::lock_guard lock(m_mutex);
    return m_device->reportedValue();
}

// An event counts until the poll reply that carries it is acknowledged. Until then it may be in
// the device, in a reply saved for repetition, in one waiting for its ACK, or in one held back by
// the Late fault.
bool MdbPeer::hasEvents() {
    std::lock_guard lock(m_mutex);
    return m_device->hasEvents() || !m_unacked.empty() || (m_awaiting && m_replyIsPoll) ||
           (m_lateOwed && m_lateIsPoll && !m_late.empty());
}

// A word travels as two bytes, the low eight bits and then the mode bit. The wait is cut into
// short polls so that the thread notices m_stop and can send a timed answer when it falls due,
// even while the master is silent.
bool MdbPeer::readWord(Word& w) {
    uint8_t b[2];
    size_t got = 0;
    while (got < 2) {
        {
            std::lock_guard lock(m_mutex);
            m_waiting = true;
        }
        int wait = 20;
        {
            std::lock_guard lock(m_mutex);
            if (m_timedOwed) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    m_timedAt - std::chrono::steady_clock::now());
                // With 7 ms left the poll waits 7 ms; an overdue answer gives 0, so it goes out
                // without delay.
                wait = std::clamp(static_cast<int>(left.count()), 0, wait);
            }
        }
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        {
            std::lock_guard lock(m_mutex);
            m_waiting = false;
            // Checked after every poll, also when input is ready, so a due answer leaves before
            // the next bytes are read.
            if (m_timedOwed && std::chrono::steady_clock::now() >= m_timedAt)
                sendTimedAnswer();
        }
        if (m_stop)
            return false;
        if (ready <= 0)
            continue;
        const ssize_t n = ::recv(m_fd, b + got, 2 - got, 0);
        // Zero means that the client closed the connection.
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    // The bytes 0B 01 give 0x10B.
    w = static_cast<Word>(b[0] | ((b[1] & 1) << 8));
    return true;
}

bool MdbPeer::readBlock(Word first, Block& block) {
    block.address = link::byteOf(first);
    const uint8_t command = block.address & 0x07;
    const bool ours = (block.address & 0xF8) == m_device->address();
    for (;;) {
        // Asked again after each byte, because the length can depend on the data so far: a
        // negative result means that more bytes are needed to tell.
        const int need = ours ? m_device->dataLength(command, block.data) : 0;
        if (need >= 0 && block.data.size() >= static_cast<size_t>(need))
            break;
        Word w = 0;
        if (!readWord(w))
            return false;
        block.data.push_back(link::byteOf(w));
    }
    Word chk = 0;
    return readWord(chk); // the master's CHK is always right
}

// Callers hold m_mutex, so a reply and a flood burst cannot mix. The word 0x10B becomes the bytes
// 0B 01. An empty list succeeds without touching the socket.
bool MdbPeer::send(const std::vector<Word>& words) {
    std::vector<uint8_t> bytes;
    for (Word w : words) {
        bytes.push_back(link::byteOf(w));
        bytes.push_back(link::modeOf(w) ? 1 : 0);
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test process.
    return bytes.empty() || ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                                static_cast<ssize_t>(bytes.size());
}

std::vector<Word> MdbPeer::dataWords(bool badChecksum) const {
    std::vector<Word> words(m_reply.begin(), m_reply.end());
    const uint8_t chk = link::checksum(m_reply);
    // A bad CHK is one too high: for the reply 0B it is 0x10C instead of 0x10B. The inner cast
    // lets FF wrap to 00 without disturbing the mode bit.
    words.push_back(static_cast<Word>(link::kModeBit | static_cast<uint8_t>(chk + badChecksum)));
    return words;
}

void MdbPeer::run() {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0)
        return;
    const int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_fd = fd;
    }
    for (;;) {
        Word w = 0;
        if (!readWord(w))
            break;
        if (!link::modeOf(w)) {
            std::lock_guard lock(m_mutex);
            control(link::byteOf(w));
            continue;
        }
        Block block;
        if (!readBlock(w, block))
            break;
        std::lock_guard lock(m_mutex);
        const bool ours = (block.address & 0xF8) == m_device->address();
        std::vector<uint8_t> bytes{block.address};
        bytes.insert(bytes.end(), block.data.begin(), block.data.end());
        if (ours)
            m_blocks.push_back(bytes);
        if (m_awaiting) {
            // A new block where the ACK belonged: the reply did not arrive.
            m_awaiting = false;
            // Only poll replies are saved, since the device has already handed over the events in
            // them.
            if (m_replyIsPoll)
                m_unacked = m_reply;
        }
        if (m_deaf)
            continue;
        if (m_timedOwed) {
            // Still busy with the command: a repetition of it puts the answer off again.
            if (bytes == m_timedBlock)
                m_timedAt = std::chrono::steady_clock::now() + m_plan.late;
            continue;
        }
        if (m_lateOwed) {
            // Busy with the last command, the peripheral misses this block; then it answers.
            m_lateOwed = false;
            // This answer belongs to the earlier command, not to the block just read. An empty one
            // goes out as a lone ACK, for which the master sends nothing back.
            m_reply = m_late;
            m_replyIsPoll = m_lateIsPoll;
            m_awaiting = !m_reply.empty();
            send(m_reply.empty() ? std::vector<Word>{link::kModeBit | link::kAck}
                                 : dataWords(false));
            continue;
        }
        if (ours)
            answer(block);
        // Set by the Disconnect fault in answer().
        if (m_done)
            break;
    }
    // The flag is set and the socket closed under one lock, so neither flood nor settle() can
    // touch the descriptor afterwards.
    std::lock_guard lock(m_mutex);
    m_done = true;
    ::close(fd);
}

// Called from readWord() with m_mutex held.
void MdbPeer::sendTimedAnswer() {
    m_timedOwed = false;
    m_overshoot = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_timedAt);
    m_reply = m_late;
    m_replyIsPoll = m_lateIsPoll;
    m_awaiting = !m_reply.empty();
    send(m_reply.empty() ? std::vector<Word>{link::kModeBit | link::kAck} : dataWords(false));
}

// The faults in the first switch act before the device sees the command, so its state does not
// change. Those in the second let the device carry it out and then spoil or delay the answer.
void MdbPeer::answer(const Block& block) {
    const uint8_t command = block.address & 0x07;
    std::vector<uint8_t> bytes{block.address};
    bytes.insert(bytes.end(), block.data.begin(), block.data.end());
    PeerFault fault = PeerFault::None;
    // The count goes up only for blocks that match the prefix, and it starts at one: occurrence 2
    // hits the second match. After that the plan is used up until arm() is called.
    if (!m_played && bytes.size() >= m_plan.prefix.size() &&
        std::equal(m_plan.prefix.begin(), m_plan.prefix.end(), bytes.begin()) &&
        ++m_seen == m_plan.occurrence) {
        fault = m_plan.fault;
        m_played = true;
    }
    switch (fault) {
    case PeerFault::Silence:
        return;
    case PeerFault::Nak:
        send({link::kModeBit | link::kNak});
        return;
    case PeerFault::Ret:
        send({link::kModeBit | link::kRet});
        return;
    // Nothing is marked as awaited, so the master's ACK or RET for this answer has no effect.
    case PeerFault::Replace: {
        std::vector<Word> words(m_plan.replacement.begin(), m_plan.replacement.end());
        words.push_back(static_cast<Word>(link::kModeBit | link::checksum(m_plan.replacement)));
        send(words);
        return;
    }
    default:
        break;
    }

    const bool isPoll = command == m_device->pollCommand();
    if (command == kResetCommand)
        m_unacked.clear(); // a reset device forgets what it had to say
    std::vector<uint8_t> reply;
    // The saved reply goes first and the device is not asked, which keeps the events in order.
    if (isPoll && !m_unacked.empty())
        reply = std::exchange(m_unacked, {});
    else
        reply = m_device->handle(command, block.data);

    switch (fault) {
    case PeerFault::Late:
        // The command has been carried out, but its answer goes out only when the next block
        // arrives.
        m_lateOwed = true;
        m_late = reply;
        m_lateIsPoll = isPoll;
        return;
    case PeerFault::LateByTime:
        m_timedOwed = true;
        m_timedBlock = bytes;
        m_timedAt = std::chrono::steady_clock::now() + m_plan.late;
        m_late = reply;
        m_lateIsPoll = isPoll;
        return;
    case PeerFault::Mute:
        if (isPoll)
            m_unacked = reply;
        return;
    case PeerFault::Garbage:
        if (isPoll)
            m_unacked = reply;
        send(kNoise);
        return;
    case PeerFault::Disconnect: {
        // Five bytes are cut to two. A single byte would be cut to none, so it is sent whole;
        // either way the closing CHK is missing.
        std::vector<Word> half(reply.begin(), reply.begin() + static_cast<long>(reply.size() / 2));
        if (half.empty() && !reply.empty())
            half.push_back(reply.front());
        send(half);
        m_done = true; // run() closes the line
        return;
    }
    // Counts the transmissions to spoil. With one, the repetition after a RET is right; with two,
    // that one is wrong as well.
    case PeerFault::BadChecksumOnce:
        m_badChecksums = 1;
        break;
    case PeerFault::BadChecksumTwice:
        m_badChecksums = 2;
        break;
    default:
        break;
    }
    // Having nothing to say means a lone ACK. The master does not confirm it, so the device is
    // told at once, provided that the send worked.
    if (reply.empty()) {
        if (send({link::kModeBit | link::kAck}))
            m_device->ackDelivered(command, block.data);
        return;
    }
    m_reply = std::move(reply);
    m_replyIsPoll = isPoll;
    m_awaiting = true;
    send(dataWords(m_badChecksums > 0));
    m_badChecksums = std::max(0, m_badChecksums - 1);
}

void MdbPeer::control(uint8_t word) {
    if (!m_awaiting || m_deaf)
        return; // nothing waits for it
    switch (word) {
    case link::kAck:
        m_awaiting = false;
        // Only now does the device learn that its events arrived.
        if (m_replyIsPoll)
            m_device->pollDelivered(m_reply);
        break;
    case link::kRet:
        // Sends the same reply again and goes on waiting for its ACK.
        send(dataWords(m_badChecksums > 0));
        m_badChecksums = std::max(0, m_badChecksums - 1);
        break;
    default: // NAK: the master gave up on this reply
        m_awaiting = false;
        if (m_replyIsPoll)
            m_unacked = m_reply;
        break;
    }
}

} // namespace ravlok::testkit
