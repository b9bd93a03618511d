#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ravlok::devices {

// Bits of TTevoPoll.Status as the coin validator window reads them.
namespace tevo {
constexpr uint32_t kCoinAccepted = 1u << 0; // CoinType, Slot; Detail when the slot is known
constexpr uint32_t kJustReset = 1u << 1;
constexpr uint32_t kRejected = 1u << 2;           // coins returned without a reason number
constexpr uint32_t kRejectedWithNumber = 1u << 3; // RejectNumber; CoinType when Detail
constexpr uint32_t kUnknown = 1u << 6;            // an event the library cannot place
constexpr uint32_t kNoResponse = 1u << 7;         // silent for longer than the non-response time
constexpr uint32_t kError = 1u << 28;             // ErrorCode says what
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
