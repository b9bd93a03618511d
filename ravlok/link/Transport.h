#pragma once

#include "link/Word.h"

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ravlok::link {

// What came back for one request.
enum class Outcome {
    Data,        // a data reply with a good CHK (the master has ACKed it)
    Ack,         // a lone ACK
    Nak,         // a lone NAK
    Timeout,     // nothing within t-response, or a reply cut off by a gap
    BadChecksum, // the CHK was wrong, also after RET (the master has sent NAK)
    Garbage,     // words that make no reply (a lone mode-1 word other than ACK/NAK, ...)
    Disconnected // the line to the interface failed or closed
};

const char* outcomeName(Outcome o);

struct Exchange {
    Outcome outcome = Outcome::Timeout;
    std::vector<uint8_t> data;  // reply data without the CHK (Outcome::Data only)
    std::vector<Word> sent;     // the words as they went out, for the trace (empty when the
    std::vector<Word> received; // transport works on frames and never sees words)
    uint64_t startUs = 0;       // steady clock, microseconds
    uint64_t endUs = 0;
};

// One MDB transaction at a time: a request block goes out, a reply, an ACK, a NAK or a timeout
// comes back. Word-level lines share WordFramer; a frame-level interface implements this directly.
// The device sessions never ask which transport they have.
class Transport {
public:
    virtual ~Transport() = default;

    // request: the address byte (address + command) first, then the data bytes. The transport adds
    // the CHK and the mode bit, ACKs a good data reply, sends RET once and then NAK on a bad CHK.
    virtual Exchange transact(std::span<const uint8_t> request) = 0;

    // Bus reset (break). An MDB_* code.
    virtual int busReset() = 0;

    virtual bool hasAuxOutputs() const { return false; }
    virtual int setAuxOutputs(uint8_t value, uint8_t mask) = 0;

    virtual std::string describe() const = 0;

    // The transport that frames the words, behind a wrapper such as a line that reconnects; a
    // raw check of the line uses it directly.
    virtual Transport& framing() { return *this; }

    // No retry of a command starts once this much time has passed since its first attempt, so
    // that one command has a bound whatever the line does.
    virtual std::chrono::microseconds retryBudget() const { return std::chrono::milliseconds(100); }
    // The longest one reply may take, and how long a late answer may still come after it.
    virtual std::chrono::microseconds replyLimit() const { return std::chrono::milliseconds(100); }
    virtual std::chrono::microseconds lateReply() const { return std::chrono::milliseconds(10); }
    // What one window poll may take: one reply limit and one drain of a late answer.
    std::chrono::microseconds pollCallLimit() const { return replyLimit() + lateReply(); }
};

} // namespace ravlok::link
