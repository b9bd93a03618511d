/*
 * Splits the master's ACK, RET and NAK words off its entries and puts them back after the replies
 * they answer. feed cuts a master entry at the end of its block, passes the block on at once and
 * holds the rest in m_pending, which outlives the call. The next reply entry is interleaved with
 * the held words; an entry of another kind, or finish, releases them without a reply.
 */
#include "debugwin/WireOrder.h"

#include <algorithm>

namespace ravlok::debugwin {

using link::TraceEntry;
using link::Word;

namespace {

constexpr size_t kMaxAnswers = 2; // RET, then ACK or NAK

bool isAnswer(Word w) {
    if (link::modeOf(w))
        return false;
    const uint8_t b = link::byteOf(w);
    return b == link::kAck || b == link::kRet || b == link::kNak;
}

const char* answerName(Word w) {
    switch (link::byteOf(w)) {
    case link::kAck:
        return "ACK";
    case link::kRet:
        return "RET";
    // Only NAK is left here, since blockLength cuts a block only where all the words after it are
    // answers.
    default:
        return "NAK";
    }
}

// The answer row takes seq and text from its request, but its time from the caller, who knows
// whether a reply came.
TraceEntry answerEntry(const TraceEntry& request, Word word, uint64_t timeUs, uint64_t wallUs) {
    TraceEntry e;
    e.seq = request.seq;
    e.timeUs = timeUs;
    e.wallUs = wallUs;
    e.direction = TraceEntry::Direction::MasterToPeripheral;
    e.words = {word};
    e.outcome = answerName(word);
    e.text = request.text;
    return e;
}

} // namespace

// Looks for the checksum: a word without the mode bit that equals the sum, modulo 256, of the
// bytes before it. For 10B 00B the sum is 0B, so the block is 2 words long.
size_t blockLength(std::span<const Word> words) {
    if (words.size() < 2 || !link::modeOf(words[0]))
        return words.size();
    uint8_t sum = 0;
    for (size_t k = 1; k < words.size(); ++k) {
        sum = static_cast<uint8_t>(sum + link::byteOf(words[k - 1]));
        if (link::byteOf(words[k]) != sum || link::modeOf(words[k]))
            continue;
        // A data byte can equal the running sum by chance, so a match counts only if at most two
        // words follow and all are answers.
        const size_t rest = words.size() - k - 1;
        bool answers = rest <= kMaxAnswers;
        for (size_t i = k + 1; answers && i < words.size(); ++i)
            answers = isAnswer(words[i]);
        if (answers)
            return k + 1;
    }
    return words.size();
}

std::vector<std::vector<Word>> splitReplies(std::span<const Word> words) {
    std::vector<std::vector<Word>> out;
    std::vector<Word> part;
    for (Word w : words) {
        part.push_back(w);
        if (link::modeOf(w)) {
            out.push_back(std::move(part));
            // A moved-from vector has no defined content, so it is cleared before the next reply
            // is gathered.
            part.clear();
        }
    }
    if (!part.empty())
        out.push_back(std::move(part));
    return out;
}

// No reply entry came for these answers, so they carry the request's own time.
void WireOrder::flush(std::vector<TraceEntry>& out) {
    if (!m_pending)
        return;
    for (Word w : m_pending->controls)
        out.push_back(answerEntry(m_pending->request, w, m_pending->request.timeUs,
                                  m_pending->request.wallUs));
    m_pending.reset();
}

// Call only with m_pending set. It is emptied first, so the same answers cannot go out twice.
void WireOrder::interleave(TraceEntry&& reply, std::vector<TraceEntry>& out) {
    const Pending pending = std::move(*m_pending);
    m_pending.reset();
    const std::vector<Word>& controls = pending.controls;
    // The usual case, one reply and its ACK: the reply entry goes on as it is.
    if (controls.size() == 1 && link::byteOf(controls[0]) != link::kRet && !reply.words.empty() &&
        link::modeOf(reply.words.back()) &&
        std::count_if(reply.words.begin(), reply.words.end(), link::modeOf) == 1) {
        // The stamps are copied before the move because the ACK row needs them after reply is
        // gone.
        const uint64_t timeUs = reply.timeUs;
        const uint64_t wallUs = reply.wallUs;
        out.push_back(std::move(reply));
        out.push_back(answerEntry(pending.request, controls[0], timeUs, wallUs));
        return;
    }
    std::vector<std::vector<Word>> replies = splitReplies(reply.words);
    // Reply i is followed by answer i. Two replies with RET and ACK give: first reply marked "bad
    // checksum", RET, second reply, ACK.
    for (size_t i = 0; i < replies.size(); ++i) {
        TraceEntry part = reply;
        part.words = std::move(replies[i]);
        // Only a bad CHK draws a RET.
        if (i < controls.size() && link::byteOf(controls[i]) == link::kRet)
            part.outcome = "bad checksum";
        out.push_back(std::move(part));
        if (i < controls.size())
            out.push_back(answerEntry(pending.request, controls[i], reply.timeUs, reply.wallUs));
    }
    // Answers beyond the last reply still get their rows.
    for (size_t i = replies.size(); i < controls.size(); ++i)
        out.push_back(answerEntry(pending.request, controls[i], reply.timeUs, reply.wallUs));
    // A RET that drew nothing: the outcome belongs to the silence after it.
    if (!controls.empty() && controls.size() >= replies.size() &&
        link::byteOf(controls.back()) == link::kRet) {
        // A copy without words keeps the entry's outcome, now placed after the RET.
        TraceEntry silence = reply;
        silence.words.clear();
        out.push_back(std::move(silence));
    }
}

std::vector<TraceEntry> WireOrder::finish() {
    std::vector<TraceEntry> out;
    flush(out);
    return out;
}

std::vector<TraceEntry> WireOrder::feed(std::vector<TraceEntry> entries) {
    std::vector<TraceEntry> out;
    out.reserve(entries.size() + entries.size() / 2 + 4); // the ACKs become rows of their own
    for (TraceEntry& e : entries) {
        if (e.direction == TraceEntry::Direction::PeripheralToMaster && m_pending) {
            interleave(std::move(e), out);
            continue;
        }
        // A new request, a reset or a note ends the wait, so held answers go out ahead of it.
        flush(out);
        if (e.direction == TraceEntry::Direction::MasterToPeripheral) {
            const size_t block = blockLength(e.words);
            if (block < e.words.size()) {
                Pending p;
                p.controls.assign(e.words.begin() + static_cast<std::ptrdiff_t>(block),
                                  e.words.end());
                // Cut only after the tail was copied to controls, and before e is copied, so the
                // kept request holds the block alone.
                e.words.resize(block);
                p.request = e;
                m_pending = std::move(p);
            }
        }
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace ravlok::debugwin
