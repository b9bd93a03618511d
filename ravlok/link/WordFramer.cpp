#include "link/WordFramer.h"

#include "Ravlok32.h"
#include "link/Clock.h"

#include <algorithm>
#include <chrono>

namespace ravlok::link {

WordFramer::WordFramer(std::unique_ptr<WordPort> port, LinkTiming timing)
    : m_port(std::move(port)), m_timing(timing) {}

Exchange WordFramer::transact(std::span<const uint8_t> request) {
    Exchange ex;
    ex.startUs = nowUs();
    // An answer that came after we gave up on the last command must not answer this one: it may
    // still be on its way, so after a command that went unanswered, wait for it and drop it
    // before a different command goes out. The same command again may take it as its answer;
    // then its own answer is the one that may still come.
    const bool sameAsLast =
        std::equal(request.begin(), request.end(), m_unanswered.begin(), m_unanswered.end());
    const bool repeatAfterSilence = !m_unanswered.empty() && sameAsLast;
    auto finish = [&](Outcome o) {
        ex.outcome = o;
        if (o != Outcome::Data)
            ex.data.clear();
        ex.endUs = nowUs();
        if (o == Outcome::Timeout || o == Outcome::Garbage || o == Outcome::BadChecksum ||
            repeatAfterSilence)
            m_unanswered.assign(request.begin(), request.end());
        return ex;
    };
    if (request.empty() || request.size() + 1 > kMaxBlock)
        return finish(Outcome::Garbage);

    if (!m_unanswered.empty() && !sameAsLast)
        drainLateReply();
    m_unanswered.clear();
    m_port->discardInput();

    ex.sent.push_back(static_cast<Word>(request[0] | kModeBit));
    for (size_t i = 1; i < request.size(); ++i)
        ex.sent.push_back(request[i]);
    ex.sent.push_back(checksum(request));
    if (m_port->send(ex.sent) != MDB_OK)
        return finish(Outcome::Disconnected);

    bool retried = false;
    for (;;) {
        switch (readReply(ex)) {
        case Read::Data:
            // The peripheral counts silence as NAK, so the ACK goes out before anything else.
            if (!sendControl(ex, kAck))
                return finish(Outcome::Disconnected);
            return finish(Outcome::Data);
        case Read::Ack:
            return finish(Outcome::Ack);
        case Read::Nak:
            return finish(Outcome::Nak);
        case Read::Timeout:
            return finish(Outcome::Timeout);
        case Read::Garbage:
            return finish(Outcome::Garbage);
        case Read::Failed:
            return finish(Outcome::Disconnected);
        case Read::BadChecksum:
            if (retried) {
                if (!sendControl(ex, kNak))
                    return finish(Outcome::Disconnected);
                return finish(Outcome::BadChecksum);
            }
            retried = true;
            if (!sendControl(ex, kRet))
                return finish(Outcome::Disconnected);
            ex.data.clear();
            break;
        }
    }
}

void WordFramer::drainLateReply() {
    const auto until = std::chrono::steady_clock::now() + m_timing.lateReply;
    Word w = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_port->receive(w, left) == MDB_ERR_IO)
            return;
    }
}

WordFramer::Read WordFramer::readReply(Exchange& ex) {
    size_t words = 0;
    uint8_t sum = 0;
    // However the words trickle in, one reply has an end.
    const auto limit = std::chrono::steady_clock::now() + m_timing.replyLimit();
    for (;;) {
        Word w = 0;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            limit - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return Read::Timeout;
        const auto wait = std::min(words == 0 ? m_timing.response : m_timing.interByte, left);
        const int r = m_port->receive(w, wait);
        if (r == MDB_ERR_NO_RESPONSE)
            return Read::Timeout; // no reply, or one cut off by a gap
        if (r != MDB_OK)
            return Read::Failed;
        ex.received.push_back(w);
        const uint8_t b = byteOf(w);
        if (modeOf(w)) {
            if (words == 0) {
                if (b == kAck)
                    return Read::Ack;
                if (b == kNak)
                    return Read::Nak;
                return Read::Garbage;
            }
            return b == sum ? Read::Data : Read::BadChecksum;
        }
        if (++words >= kMaxBlock)
            return Read::Garbage; // longer than any block: not a reply
        ex.data.push_back(b);
        sum = static_cast<uint8_t>(sum + b);
    }
}

bool WordFramer::sendControl(Exchange& ex, uint8_t control) {
    const Word w = control;
    ex.sent.push_back(w);
    return m_port->send(std::span<const Word>(&w, 1)) == MDB_OK;
}

int WordFramer::busReset() {
    return m_port->busReset();
}

bool WordFramer::hasAuxOutputs() const {
    return m_port->hasAuxOutputs();
}

int WordFramer::setAuxOutputs(uint8_t value, uint8_t mask) {
    return m_port->setAuxOutputs(value, mask);
}

std::string WordFramer::describe() const {
    return m_port->describe();
}

} // namespace ravlok::link
