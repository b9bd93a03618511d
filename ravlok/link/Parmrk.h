#pragma once

#include "link/Word.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ravlok::link {

// Turns what read() returns from a UART in space parity with PARMRK and IGNBRK into 9-bit words.
// A word whose mode bit is set arrives as a parity error, which the line discipline marks as
// FF 00 <byte>; a literal FF is doubled. Bytes come in arbitrary pieces, so a marker cut off at
// the end of one read continues in the next.
class ParmrkDecoder {
public:
    // Appends every word completed by bytes to out.
    void feed(std::span<const uint8_t> bytes, std::vector<Word>& out);

    // Forgets a half-read marker, for when the input before it is dropped.
    void reset() { m_state = State::Plain; }

    // True while the last bytes fed were the start of a marker.
    bool pending() const { return m_state != State::Plain; }

private:
    enum class State { Plain, AfterFF, Marked };
    State m_state = State::Plain;
};

} // namespace ravlok::link
