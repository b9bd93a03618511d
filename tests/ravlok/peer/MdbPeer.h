#pragma once

#include "link/Word.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ravlok::testkit {

// A peripheral as the peer plays it: what each command takes and what it answers.
class PeerDevice {
public:
    virtual ~PeerDevice() = default;
    virtual uint8_t address() const = 0;
    // Data bytes the command takes after its address byte; -1 while it depends on bytes not yet
    // seen (an EXPANSION sub-command).
    virtual int dataLength(uint8_t command, std::span<const uint8_t> dataSoFar) const = 0;
    // Carries out the command; an empty reply is a lone ACK. POLL is asked only when no earlier
    // POLL reply waits for its ACK.
    virtual std::vector<uint8_t> handle(uint8_t command, std::span<const uint8_t> data) = 0;
    // The master ACKed this POLL reply: its events are delivered.
    virtual void pollDelivered(std::span<const uint8_t> reply) = 0;
    // The master got the ACK to this command as its answer.
    virtual void ackDelivered(uint8_t /*command*/, std::span<const uint8_t> /*data*/) {}
    // POLL's offset from the address: +3 for coin and bill devices, +2 for cashless readers.
    virtual uint8_t pollCommand() const { return 3; }
    // The value of the money the delivered events reported (coins accepted, bills credited).
    virtual double reportedValue() const = 0;
    // Events that wait for a POLL, or a POLL reply not yet ACKed, or none.
    virtual bool hasEvents() const = 0;
};

// One fault, played once, in place of the peripheral's sound answer.
enum class PeerFault {
    None,
    Nak,              // refuses the command: NAK, and does not carry it out
    Ret,              // answers with RET, which only a master may send; does not carry it out
    BadChecksumOnce,  // carries it out; the reply's CHK is wrong, right after the master's RET
    BadChecksumTwice, // carries it out; the CHK is wrong also after RET
    Late,             // carries it out, but answers only after the master has given up and sent
                      // its next block, which the busy peripheral does not hear
    Silence,          // does not hear the command at all
    Garbage,          // carries it out; the reply is noise words with no end
    Disconnect,       // carries it out; the line closes halfway through the reply
    Mute,             // carries it out; the answer is lost on the line, nothing comes back
    LateByTime,       // carries it out, misses every repetition of the block and anything else
                      // meanwhile, and answers a while after the last repetition
    Replace           // does not carry it out; sends the plan's replacement bytes once instead
};
const char* faultName(PeerFault f);

// Where the fault goes: the occurrence-th block whose bytes (address byte, then data) begin with
// prefix.
struct FaultPlan {
    FaultPlan(std::vector<uint8_t> at = {}, int nth = 1, PeerFault f = PeerFault::None)
        : prefix(std::move(at)), occurrence(nth), fault(f) {}
    std::vector<uint8_t> prefix;
    int occurrence = 1;
    PeerFault fault = PeerFault::None;
    // LateByTime: how long after the last repetition the answer goes out.
    std::chrono::milliseconds late{150};
    // Replace: the data bytes sent in place of the answer (the CHK is added).
    std::vector<uint8_t> replacement;
};

// A bus bridge on 127.0.0.1 that plays one peripheral for the first connection: it reads the
// master's blocks word by word, answers them as the device does, keeps a POLL reply the master
// did not ACK and sends it again on the next POLL, answers RET with the reply again, and plays
// the fault of the plan once.
class MdbPeer {
public:
    MdbPeer(std::unique_ptr<PeerDevice> device, FaultPlan plan);
    ~MdbPeer();
    MdbPeer(const MdbPeer&) = delete;
    MdbPeer& operator=(const MdbPeer&) = delete;

    uint16_t port() const { return m_port; }
    // Waits until the peer has read and answered everything the master sent so far.
    void settle();
    // Whether the planned step came and the fault was played.
    bool faultPlayed();
    // A new fault for what comes from now on; occurrences count from here.
    void arm(FaultPlan plan);
    // A deaf peripheral hears nothing and answers nothing; the blocks are still counted.
    void setDeaf(bool deaf);
    // Noise words on the line without a pause, for this long, besides the answers.
    void flood(std::chrono::milliseconds duration);
    // How much later than planned the last LateByTime answer went out.
    std::chrono::milliseconds lateAnswerOvershoot();
    // Blocks to the device that began with these bytes (address byte, then data), heard or not.
    int blocksSeen(const std::vector<uint8_t>& prefix);
    // Reads the device under the peer's lock (call settle() first).
    template <class T, class F> auto inspect(F f) {
        std::lock_guard lock(m_mutex);
        return f(static_cast<T&>(*m_device));
    }
    double reportedValue();
    bool hasEvents();

private:
    struct Block {
        uint8_t address = 0;
        std::vector<uint8_t> data;
    };
    void run();
    bool readWord(link::Word& w);
    bool readBlock(link::Word first, Block& block);
    bool send(const std::vector<link::Word>& words);
    void answer(const Block& block);
    void control(uint8_t word);
    std::vector<link::Word> dataWords(bool badChecksum) const;
    void sendTimedAnswer();
    void runFlood(std::chrono::steady_clock::time_point until);

    std::unique_ptr<PeerDevice> m_device;
    FaultPlan m_plan;
    int m_seen = 0;
    bool m_played = false;

    int m_listen = -1;
    int m_fd = -1;
    uint16_t m_port = 0;
    bool m_waiting = false; // blocked for the master's next word
    bool m_done = false;    // the line is closed
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::thread m_thread;

    // The data reply that waits for the master's ACK, RET or NAK.
    std::vector<uint8_t> m_reply;
    bool m_replyIsPoll = false;
    bool m_awaiting = false;
    int m_badChecksums = 0;         // replies still to send with a wrong CHK
    std::vector<uint8_t> m_unacked; // a POLL reply to send again on the next POLL
    bool m_lateOwed = false;        // the late answer goes out after the next block
    std::vector<uint8_t> m_late;
    bool m_lateIsPoll = false;

    // LateByTime: the block whose repetitions are missed, and when its answer goes out.
    bool m_timedOwed = false;
    std::vector<uint8_t> m_timedBlock;
    std::chrono::steady_clock::time_point m_timedAt;
    std::chrono::milliseconds m_overshoot{0};

    bool m_deaf = false;
    std::vector<std::vector<uint8_t>> m_blocks; // every block to the device
    std::thread m_flood;
};

} // namespace ravlok::testkit
