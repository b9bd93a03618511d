#pragma once

#include "Ravlok32.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ravlok::devices {

// Bits of TTevoPoll.Status as the coin validator window reads them: the names of Ravlok32.h.
namespace tevo {
constexpr uint32_t kCoinAccepted = TEVO_STATUS_COIN_ACCEPTED; // CoinType, Slot; Detail when known
constexpr uint32_t kJustReset = TEVO_STATUS_RESET;
constexpr uint32_t kRejected = TEVO_STATUS_REJECT; // coins returned without a reason number
// RejectNumber; CoinType when Detail
constexpr uint32_t kRejectedWithNumber = TEVO_STATUS_REJECT_NUMBERED;
constexpr uint32_t kUnknown = TEVO_STATUS_UNKNOWN; // an event the library cannot place
// silent for longer than the non-response time
constexpr uint32_t kNoResponse = TEVO_STATUS_NO_RESPONSE;
constexpr uint32_t kError = TEVO_STATUS_ERROR; // ErrorCode says what
} // namespace tevo

// What one POLL event does.
enum class TevoEffect {
    Accepted,         // a coin went to its slot or the cash box: it counts
    RejectedWithType, // a recognised coin went back, with the device's reason number
    RejectedNoType,   // a coin it did not recognise went back, with a reason number
    Slugs,            // count coins it did not recognise went back (no reason number)
    JustReset,        // the validator restarted
    Fault,            // a status code that says something is wrong
    Unknown,          // a well-formed event the library has no meaning for
    Unreadable,       // a byte whose length is unknown, or a two-byte event cut short: the
                      // rest of the reply is dropped
};

// One event of a coin validator's POLL reply, translated.
struct TevoEvent {
    uint8_t code = 0; // the event's first byte
    TevoEffect effect = TevoEffect::Unknown;
    uint32_t status = 0; // bits of TTevoPoll.Status
    int coinType = -1;
    int slot = -1; // Accepted: the slot it went to, 0 when the device did not say
    int rejectNumber = 0;
    int count = 0;              // Slugs: how many coins
    int errorCode = 0;          // an MDB_* code for kError
    const char* text = nullptr; // what it is, in the trace
};

// Splits a POLL reply into its events, in order; two-byte events take the byte after them. An
// unreadable byte ends the list.
std::vector<TevoEvent> parseTevoPoll(std::span<const uint8_t> reply);

// The events of a POLL reply in words, for the trace: "coin jam".
std::string tevoPollMeaning(std::span<const uint8_t> reply);

// The codes our validators put in the second byte of a reject event.
namespace tevoreject {
constexpr uint8_t kInhibited = 0x01;     // the coin type is not enabled
constexpr uint8_t kNotRecognised = 0x02; // the coin matched no coin type
constexpr uint8_t kDoubtful = 0x03;      // measured outside the tolerance of its type
constexpr uint8_t kRouteBlocked = 0x04;  // its slot or the cash box could not take it
} // namespace tevoreject

} // namespace ravlok::devices
