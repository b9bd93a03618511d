#pragma once

#include "link/LinkTiming.h"
#include "link/Word.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace ravlok::testkit {

// A listening TCP socket on 127.0.0.1 at a free port (set in port); throws when there is none.
int listenOnLoopback(uint16_t& port);

// One step of a scripted TCP peer.
struct PeerStep {
    enum class Kind { Expect, Send, Pause, Close };
    Kind kind;
    int count = 0;                 // Expect: words to read from the master
    std::vector<link::Word> words; // Send
    int ms = 0;                    // Pause
};
PeerStep expectWords(int n);
PeerStep sendWords(std::vector<link::Word> words);
PeerStep pauseMs(int ms);
PeerStep closeLine();

// A bus bridge on 127.0.0.1 that plays a script against the first connection and records the
// words the master sent (two bytes per word, low byte first, mode bit in bit 0 of the second).
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::vector<PeerStep> script);
    ~ScriptedPeer();
    uint16_t port() const { return m_port; }
    // The master's words so far; waits for the script to end first when finished is true.
    std::vector<link::Word> received(bool finished = true);

private:
    void run();

    int m_listen = -1;
    uint16_t m_port = 0;
    std::vector<PeerStep> m_script;
    std::mutex m_mutex;
    std::vector<link::Word> m_received;
    std::thread m_thread;
};

// Timings for the TCP tests: generous enough for a loaded machine, short enough to time out.
constexpr link::LinkTiming kTestStreamTiming{std::chrono::milliseconds(300),
                                             std::chrono::milliseconds(150)};

} // namespace ravlok::testkit
