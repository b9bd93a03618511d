/*
 * Gives each outcome a fixed text; the switch has no default, so a value outside the enumerators
 * drops through to "unknown" instead of returning null.
 */
#include "link/Transport.h"

namespace ravlok::link {

const char* outcomeName(Outcome o) {
    switch (o) {
    case Outcome::Data:
        return "data";
    case Outcome::Ack:
        return "ACK";
    case Outcome::Nak:
        return "NAK";
    case Outcome::Timeout:
        return "timeout";
    case Outcome::BadChecksum:
        return "bad checksum";
    case Outcome::Garbage:
        return "garbage";
    case Outcome::Disconnected:
        return "disconnected";
    }
    return "unknown";
}

} // namespace ravlok::link
