#include "link/Parmrk.h"

namespace ravlok::link {

void ParmrkDecoder::feed(std::span<const uint8_t> bytes, std::vector<Word>& out) {
    for (uint8_t b : bytes) {
        switch (m_state) {
        case State::Plain:
            if (b == 0xFF)
                m_state = State::AfterFF;
            else
                out.push_back(b);
            break;
        case State::AfterFF:
            if (b == 0x00) {
                m_state = State::Marked;
            } else {
                // FF FF is an escaped data byte. The line discipline never sends FF followed by
                // anything else; should it happen, keep both bytes as data and let the checksum
                // reject the block rather than lose a byte.
                out.push_back(0xFF);
                if (b != 0xFF)
                    out.push_back(b);
                m_state = State::Plain;
            }
            break;
        case State::Marked:
            out.push_back(static_cast<Word>(kModeBit | b));
            m_state = State::Plain;
            break;
        }
    }
}

} // namespace ravlok::link
