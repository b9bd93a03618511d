#pragma once

#include "link/Word.h"

#include <chrono>
#include <span>
#include <string>

namespace ravlok::link {

// A physical line that carries 9-bit words: the simulated bus, a native UART, a TCP stream.
// The framer (WordFramer) turns requests into words and words into replies on top of it.
// Every call returns an MDB_* result code from Ravlok32.h.
class WordPort {
public:
    virtual ~WordPort() = default;

    // Sends the words in order, each with its own mode bit (the address byte has it set).
    virtual int send(std::span<const Word> words) = 0;

    // Waits up to timeout for the next word from the bus. MDB_OK with the word,
    // MDB_ERR_NO_RESPONSE when nothing came in time, MDB_ERR_IO when the line failed or closed.
    virtual int receive(Word& word, std::chrono::microseconds timeout) = 0;

    // Drops whatever arrived before now, so a late reply is never read as the next one.
    virtual void discardInput() = 0;

    // Holds the line in break for at least 100 ms, then waits the set-up time (bus reset).
    // MDB_ERR_UNSUPPORTED where the line cannot do it.
    virtual int busReset() = 0;

    // Auxiliary outputs of the interface, where it has them.
    virtual bool hasAuxOutputs() const { return false; }
    virtual int setAuxOutputs(uint8_t /*value*/, uint8_t /*mask*/) {
        return 11; /* MDB_ERR_NO_AUX_OUTPUTS */
    }

    // For texts and the trace: "simulated bus", "/dev/ttyS0", "127.0.0.1:5000".
    virtual std::string describe() const = 0;
};

} // namespace ravlok::link
