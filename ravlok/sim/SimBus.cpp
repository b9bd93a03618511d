#include "sim/SimBus.h"

#include "Ravlok32.h"

#include <algorithm>
#include <thread>

namespace ravlok::sim {

SimPeripheral& SimBus::attach(std::unique_ptr<SimPeripheral> peripheral) {
    const uint8_t address = peripheral->address();
    peripheral->setRuleRecorder(&m_rules);
    for (auto& p : m_peripherals)
        if (p->address() == address) {
            p = std::move(peripheral);
            return *p;
        }
    m_peripherals.push_back(std::move(peripheral));
    return *m_peripherals.back();
}

SimPeripheral* SimBus::peripheral(uint8_t address) const {
    for (auto& p : m_peripherals)
        if (p->address() == (address & 0xF8))
            return p.get();
    return nullptr;
}

std::chrono::microseconds SimBus::now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 m_start) +
           std::chrono::microseconds(m_skippedUs.load());
}

void SimBus::flood(std::chrono::milliseconds time) {
    m_floodUntilUs = (now() + std::chrono::microseconds(time)).count();
}

void SimBus::pass(std::chrono::microseconds t) {
    if (!m_wireTime || t.count() <= 0)
        return;
    // Sleep until a running deadline rather than for each word: a sleep that overshoots is made
    // up by the next one, so a block takes its wire time and not its word count times the
    // scheduler's lateness. A wire that lay idle longer than such an overshoot starts from now.
    constexpr std::chrono::microseconds kSchedulerSlack{250};
    const auto now = std::chrono::steady_clock::now();
    if (m_wireClock < now - kSchedulerSlack)
        m_wireClock = now;
    m_wireClock += t;
    std::this_thread::sleep_until(m_wireClock);
}

int SimBus::send(std::span<const link::Word> words) {
    const std::lock_guard guard(m_mutex);
    for (link::Word w : words) {
        pass(link::kBusTiming.wordTime);
        // The wire-time model measures the master's answer to a data reply against t-response.
        if (m_wireTime && !link::modeOf(w) && m_lastReplyEnd.time_since_epoch().count() != 0 &&
            std::chrono::steady_clock::now() - m_lastReplyEnd > link::kBusTiming.response) {
            for (auto& p : m_peripherals)
                p->onLateAck();
        }
        m_lastReplyEnd = {};
        for (auto& p : m_peripherals) {
            std::vector<TimedWord> reply;
            p->setTime(now());
            p->onWord(w, reply);
            if (reply.empty())
                continue;
            if (reply.front().heldBack.count() > 0)
                m_held.push_back({p->address(), now() + reply.front().heldBack, std::move(reply)});
            else if (!flooding())
                m_rx.insert(m_rx.end(), reply.begin(), reply.end());
        }
    }
    return MDB_OK;
}

std::optional<std::chrono::microseconds> SimBus::nextRelease() const {
    std::optional<std::chrono::microseconds> next;
    for (const Held& h : m_held)
        if (!next || h.at < *next)
            next = h.at;
    return next;
}

// Late answers whose time has come go on the line, in the order they fall due. One lost in a
// flood, or from a device switched off meanwhile, never arrives.
void SimBus::releaseDue(std::chrono::microseconds upTo) {
    while (const auto at = nextRelease()) {
        if (*at > upTo)
            return;
        auto it =
            std::find_if(m_held.begin(), m_held.end(), [&](const Held& h) { return h.at == *at; });
        SimPeripheral* p = peripheral(it->address);
        if (p && p->answering()) {
            p->lateAnswerSent();
            if (!flooding())
                m_rx.insert(m_rx.end(), it->words.begin(), it->words.end());
        }
        m_held.erase(it);
    }
}

int SimBus::receive(link::Word& word, std::chrono::microseconds timeout) {
    const std::lock_guard guard(m_mutex);
    releaseDue(now());
    if (flooding()) {
        m_rx.clear(); // the answers were lost in the babble
        pass(link::kBusTiming.wordTime);
        word = m_babble++;
        return MDB_OK;
    }
    if (m_rx.empty()) {
        // Nothing on the line: a late answer may still come within the wait.
        const auto at = nextRelease();
        const auto wait = at ? std::max(*at - now(), std::chrono::microseconds(0)) : timeout;
        if (!at || wait > timeout) {
            pass(timeout);
            return MDB_ERR_NO_RESPONSE;
        }
        pass(wait);
        timeout -= wait;
        releaseDue(*at);
        if (m_rx.empty()) {
            pass(timeout);
            return MDB_ERR_NO_RESPONSE;
        }
    }
    TimedWord& next = m_rx.front();
    if (next.delay > timeout) {
        next.delay -= timeout; // the time waited has passed for the word as well
        pass(timeout);
        return MDB_ERR_NO_RESPONSE;
    }
    pass(next.delay + link::kBusTiming.wordTime);
    word = next.word;
    if (next.heldBack.count() > 0)
        ++m_lateRead;
    m_rx.pop_front();
    if (link::modeOf(word))
        m_lastReplyEnd = std::chrono::steady_clock::now();
    return MDB_OK;
}

void SimBus::discardInput() {
    const std::lock_guard guard(m_mutex);
    releaseDue(now());
    m_rx.clear();
}

int SimBus::busReset() {
    const std::lock_guard guard(m_mutex);
    m_rx.clear();
    m_held.clear();
    m_floodUntilUs = 0; // every device is back at power-up, the babbling one too
    for (auto& p : m_peripherals)
        p->busReset();
    pass(link::kBusTiming.breakTime + link::kBusTiming.setupTime);
    return MDB_OK;
}

int SimBus::setAuxOutputs(uint8_t value, uint8_t mask) {
    const std::lock_guard guard(m_mutex);
    if (mask & ~kAuxMask)
        return MDB_ERR_BAD_ARGUMENT; // the interface has four outputs
    m_aux = static_cast<uint8_t>((m_aux & ~mask) | (value & mask));
    return MDB_OK;
}

} // namespace ravlok::sim
