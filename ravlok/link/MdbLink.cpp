/*
 * Sends one command at a time through a Transport and repeats it only where the caller's Repeat
 * value allows. After each attempt transact() has record() write the request and reply to the
 * trace, lets noteOutcome() start or end the device's silence, and then decides whether another
 * attempt may follow. isGone() later measures that silence against the device's limit. Limits and
 * silence starts sit in arrays indexed by slot(). The class takes no lock, so threads sharing a
 * link must be serialised by the caller.
 */
#include "link/MdbLink.h"

#include "Ravlok32.h"
#include "link/Clock.h"
#include "link/CommandNames.h"

namespace ravlok::link {
namespace {

bool ambiguous(Outcome o) {
    // The device may have acted on the command: we cannot tell from what came back.
    return o == Outcome::Timeout || o == Outcome::BadChecksum || o == Outcome::Garbage;
}

// Says whether the outcome permits another attempt; count and time limits are transact()'s
// business. A NAK permits one under every policy but Once. A timeout permits one under Safe and
// UntilHeard, but not under MovesMoney, where a second DISPENSE could pay out twice.
bool worthRetry(Outcome o, Repeat repeat) {
    if (repeat == Repeat::Once || o == Outcome::Data || o == Outcome::Ack ||
        o == Outcome::Disconnected)
        return false;
    if (repeat == Repeat::MovesMoney && ambiguous(o))
        return false;
    if (repeat == Repeat::UntilHeard)
        return o == Outcome::Nak || o == Outcome::Timeout;
    if (repeat == Repeat::Poll && o == Outcome::Timeout)
        return false;
    return true;
}

// Drops the three command bits, so every command of a device shares one slot: 0x30 and 0x35 both
// give 6. The largest byte, 0xFF, gives 31, which still fits the 32-entry arrays.
size_t slot(uint8_t address) {
    return address >> 3;
}

// A frame-level interface never shows us its words: rebuild them from the frame, so the trace
// reads the same on every line.
std::vector<Word> requestWords(std::span<const uint8_t> request) {
    std::vector<Word> words;
    // Only the address word carries the mode bit; the data and the checksum go without it.
    for (size_t i = 0; i < request.size(); ++i)
        words.push_back(static_cast<Word>(request[i] | (i == 0 ? kModeBit : 0)));
    if (!request.empty())
        words.push_back(checksum(request));
    return words;
}

// In a reply the mode bit marks the last word: a lone ACK or NAK, or the checksum after data.
// Outcomes without a usable reply give no words.
std::vector<Word> replyWords(const Exchange& ex) {
    switch (ex.outcome) {
    case Outcome::Ack:
        return {static_cast<Word>(kModeBit | kAck)};
    case Outcome::Nak:
        return {static_cast<Word>(kModeBit | kNak)};
    case Outcome::Data: {
        std::vector<Word> words(ex.data.begin(), ex.data.end());
        words.push_back(static_cast<Word>(kModeBit | checksum(ex.data)));
        return words;
    }
    default:
        return {};
    }
}

} // namespace

int resultOf(Outcome o) {
    switch (o) {
    case Outcome::Data:
    case Outcome::Ack:
        return MDB_OK;
    case Outcome::Nak:
        return MDB_ERR_NAK;
    case Outcome::Timeout:
        return MDB_ERR_NO_RESPONSE;
    case Outcome::BadChecksum:
        return MDB_ERR_CHECKSUM;
    case Outcome::Garbage:
        return MDB_ERR_PROTOCOL;
    case Outcome::Disconnected:
        return MDB_ERR_IO;
    }
    return MDB_ERR_INTERNAL;
}

// An empty clock function falls back to nowUs. The injected clock drives silence tracking and the
// stamps of notes and bus resets, while the retry limits in transact() read nowUs directly.
MdbLink::MdbLink(Transport& transport, TraceRing* trace, std::function<uint64_t()> clock)
    : m_transport(transport), m_trace(trace), m_clock(clock ? std::move(clock) : nowUs) {
    m_limit.fill(std::chrono::milliseconds(2000));
    m_limit[slot(0x30)] = std::chrono::milliseconds(5000);
}

Exchange MdbLink::transact(std::span<const uint8_t> request, Repeat repeat,
                           const std::string& name) {
    const std::string label = name.empty() ? commandName(request) : name;
    Exchange ex;
    // Retries stop at a count and at a time, so that one command has a bound whatever the line
    // does (a flood of garbage fails each attempt at once, a trickle late).
    const auto budgetUs = static_cast<uint64_t>(m_transport.retryBudget().count());
    const uint64_t startUs = nowUs();
    // A poll's retry must fit, a whole reply long, into what one poll call may take.
    const auto pollLimitUs = static_cast<uint64_t>(m_transport.pollCallLimit().count());
    const auto replyUs = static_cast<uint64_t>(m_transport.replyLimit().count());
    // Attempt 0 is the first send, so kMaxRetries = 3 allows four sends at most. The limits are
    // checked after an attempt, so a command is sent at least once, and the caller gets the last
    // attempt's exchange.
    for (int attempt = 0;; ++attempt) {
        ex = m_transport.transact(request);
        record(request, ex, label, attempt);
        // Silence is kept per address, and an empty request has none.
        if (!request.empty())
            noteOutcome(request[0], ex.outcome);
        const uint64_t spentUs = nowUs() - startUs;
        if (attempt >= kMaxRetries || !worthRetry(ex.outcome, repeat) || spentUs >= budgetUs ||
            (repeat == Repeat::Poll && spentUs + replyUs > pollLimitUs))
            return ex;
    }
}

int MdbLink::busReset() {
    const int r = m_transport.busReset();
    if (m_trace) {
        TraceEntry e;
        e.timeUs = m_clock();
        e.direction = TraceEntry::Direction::BusReset;
        e.outcome = r == MDB_OK ? "done" : "failed";
        e.text = "bus reset";
        m_trace->add(std::move(e));
    }
    // A successful reset restarts the silence count for every device; after a failed one the old
    // starts stay.
    if (r == MDB_OK)
        m_silentSinceUs.fill(0);
    return r;
}

void MdbLink::note(const std::string& text) {
    if (!m_trace)
        return;
    TraceEntry e;
    e.timeUs = m_clock();
    e.direction = TraceEntry::Direction::Note;
    e.text = text;
    m_trace->add(std::move(e));
}

void MdbLink::setNonResponseTime(uint8_t address, std::chrono::milliseconds limit) {
    m_limit[slot(address)] = limit;
}

std::chrono::milliseconds MdbLink::nonResponseTime(uint8_t address) const {
    return m_limit[slot(address)];
}

// The limit must be exceeded, not just reached: with 2 s and silence since 1,000,000 µs, the
// device counts as gone from 3,000,001 µs.
bool MdbLink::isGone(uint8_t address) const {
    const uint64_t since = m_silentSinceUs[slot(address)];
    if (since == 0)
        return false;
    const auto limitUs = static_cast<uint64_t>(m_limit[slot(address)].count()) * 1000;
    return m_clock() - since > limitUs;
}

void MdbLink::clearSilence(uint8_t address) {
    m_silentSinceUs[slot(address)] = 0;
}

void MdbLink::noteOutcome(uint8_t address, Outcome o) {
    uint64_t& since = m_silentSinceUs[slot(address)];
    if (o == Outcome::Timeout) {
        // Only the first timeout sets the start, so repeated ones lengthen the same silence. The
        // minimum of 1 keeps a clock reading of 0 from meaning "answering".
        if (since == 0)
            since = std::max<uint64_t>(m_clock(), 1);
    } else if (o != Outcome::Disconnected) {
        // Disconnected does not reach this: a failed line says nothing about the device, so a
        // running silence is left as it is.
        since = 0; // anything on the wire shows the device is there
    }
}

void MdbLink::record(std::span<const uint8_t> request, const Exchange& ex, const std::string& name,
                     int attempt) {
    if (!m_trace)
        return;
    const std::string text =
        attempt == 0 ? name : name + " (retry " + std::to_string(attempt) + ")";
    TraceEntry out;
    out.timeUs = ex.startUs;
    out.direction = TraceEntry::Direction::MasterToPeripheral;
    out.words = ex.sent.empty() ? requestWords(request) : ex.sent;
    out.text = text;
    m_trace->add(std::move(out));

    TraceEntry in;
    in.timeUs = ex.endUs;
    in.direction = TraceEntry::Direction::PeripheralToMaster;
    // Tests sent, as the request entry does, so both entries come either from the real words or
    // from the rebuilt ones.
    in.words = ex.sent.empty() ? replyWords(ex) : ex.received;
    in.outcome = outcomeName(ex.outcome);
    in.text = text;
    m_trace->add(std::move(in));
}

} // namespace ravlok::link
