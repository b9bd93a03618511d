#include "simserver/Serve.h"

#include "simserver/Log.h"
#include "simserver/SimRack.h"

#include "Ravlok32.h"
#include "link/LinkTiming.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace velt::mdbsim {

using namespace ravlok;
using clock = std::chrono::steady_clock;

namespace {

constexpr std::chrono::milliseconds kStopCheck{100};

// Sends a reply as the peripheral puts it on the wire: after the silence each word asks for,
// and with the wire's pace when the wire-time model is on. Returns the line's result.
int sendReply(link::WordPort& line, const std::vector<sim::TimedWord>& reply, bool wireTime) {
    if (!wireTime) {
        size_t from = 0;
        for (size_t i = 0; i <= reply.size(); ++i) {
            if (i < reply.size() && reply[i].delay.count() <= 0)
                continue;
            if (i > from) {
                std::vector<link::Word> words;
                for (size_t k = from; k < i; ++k)
                    words.push_back(reply[k].word);
                if (int rc = line.send(words); rc != MDB_OK)
                    return rc;
            }
            if (i < reply.size()) {
                std::this_thread::sleep_for(reply[i].delay);
                if (int rc = line.send(std::span(&reply[i].word, 1)); rc != MDB_OK)
                    return rc;
            }
            from = i + 1;
        }
        return MDB_OK;
    }
    // A running deadline, so that a sleep that overshoots is made up by the next word.
    auto wire = clock::now();
    for (const sim::TimedWord& w : reply) {
        wire += w.delay + link::kBusTiming.wordTime;
        std::this_thread::sleep_until(wire);
        if (int rc = line.send(std::span(&w.word, 1)); rc != MDB_OK)
            return rc;
    }
    return MDB_OK;
}

std::string hexWords(std::span<const link::Word> words) {
    std::string out;
    char buf[8];
    for (link::Word w : words) {
        std::snprintf(buf, sizeof buf, "%s%03X", out.empty() ? "" : " ", w & 0x1FF);
        out += buf;
    }
    return out;
}

// The trace: the master's words since the last line, and what answered them.
class Trace {
public:
    explicit Trace(const std::atomic<bool>* on) : m_on(on) {}
    void heard(link::Word w) {
        if (!on())
            return;
        if (link::modeOf(w))
            flush(); // a new block: the words before it got no answer
        m_heard.push_back(w);
    }
    void answered(const std::vector<sim::TimedWord>& reply) {
        if (!on())
            return;
        std::vector<link::Word> words;
        for (const auto& t : reply)
            words.push_back(t.word);
        logLine("M->P " + hexWords(m_heard) + "  P->M " + hexWords(words));
        m_heard.clear();
    }
    void flush() {
        if (!m_heard.empty() && on())
            logLine("M->P " + hexWords(m_heard));
        m_heard.clear();
    }

private:
    bool on() const { return m_on && *m_on; }
    const std::atomic<bool>* m_on;
    std::vector<link::Word> m_heard;
};

} // namespace

void serveMaster(link::WordPort& line, SimRack& rack, const WireSettings& wire,
                 const std::atomic<bool>& stop) {
    std::vector<sim::TimedWord> reply;
    Trace trace(wire.trace);
    bool awaitingAck = false;
    clock::time_point replyEnd{};
    while (!stop) {
        link::Word word = 0;
        const int rc = line.receive(word, kStopCheck);
        if (rc == MDB_ERR_NO_RESPONSE)
            continue;
        if (rc != MDB_OK) {
            trace.flush();
            return;
        }
        trace.heard(word);
        reply.clear();
        const bool wireTime = wire.wireTime;
        {
            auto guard = rack.lock();
            if (awaitingAck && wireTime && !link::modeOf(word) &&
                clock::now() - replyEnd > wire.ackDeadline)
                rack.masterAckLate();
            awaitingAck = false;
            rack.masterWord(word, reply);
        }
        if (reply.empty())
            continue;
        trace.answered(reply);
        if (sendReply(line, reply, wireTime && wire.paceWords) != MDB_OK)
            return;
        // A data reply (data words, then the CHK with the mode bit) waits for the master's ACK.
        awaitingAck = reply.size() > 1 && link::modeOf(reply.back().word);
        replyEnd = clock::now();
    }
}

} // namespace velt::mdbsim
