#include "simserver/Serve.h"

#include "simserver/SimRack.h"

#include "Ravlok32.h"
#include "link/LinkTiming.h"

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

} // namespace

void serveMaster(link::WordPort& line, SimRack& rack, const WireSettings& wire,
                 const std::atomic<bool>& stop) {
    std::vector<sim::TimedWord> reply;
    bool awaitingAck = false;
    clock::time_point replyEnd{};
    while (!stop) {
        link::Word word = 0;
        const int rc = line.receive(word, kStopCheck);
        if (rc == MDB_ERR_NO_RESPONSE)
            continue;
        if (rc != MDB_OK)
            return;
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
        if (sendReply(line, reply, wireTime && wire.paceWords) != MDB_OK)
            return;
        // A data reply (data words, then the CHK with the mode bit) waits for the master's ACK.
        awaitingAck = reply.size() > 1 && link::modeOf(reply.back().word);
        replyEnd = clock::now();
    }
}

} // namespace velt::mdbsim
