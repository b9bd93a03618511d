#pragma once

#include "Ravlok32.h"

#include <cstdint>
#include <span>
#include <string>

namespace ravlok::devices {

// Bits of TBLVPoll.Status, the names of Ravlok32.h. A bill event sets bit 0; every other event
// sets one bit, bit n for the MDB status code n where the window has a meaning for it.
namespace blvbits {
constexpr uint32_t kBill = BLV_STATUS_BILL;
constexpr uint32_t kJustReset = BLV_STATUS_RESET;
// silent for longer than the non-response time
constexpr uint32_t kNoResponse = BLV_STATUS_NO_RESPONSE;
constexpr uint32_t kUnknown = BLV_STATUS_UNKNOWN; // a byte the library cannot place
constexpr uint32_t kError = BLV_STATUS_ERROR;     // a call failed; ErrorCode holds its result code
} // namespace blvbits

// What an event does to the credit and the statistics, or to the session.
enum class BillEffect {
    None,
    Stacked,   // the bill reached the stacker (or the recycler): money in the machine
    Escrowed,  // the bill waits in the escrow position: it counts from now on
    Returned,  // the bill went back to the customer
    Rejected,  // one bill refused
    Attempts,  // bills refused while the validator was disabled, the count in the low 5 bits
    JustReset, // the validator restarted
};

// One byte of a POLL reply, translated.
struct BillEvent {
    uint8_t raw = 0;
    uint32_t status = 0; // TBLVPoll.Status
    int billType = -1;   // bill events only
    int route = -1;      // bill events only: the routing bits yyy of 1yyy xxxx
    BillEffect effect = BillEffect::None;
    int count = 0; // Rejected: 1; Attempts: how many
};

// Every byte of a bill validator's POLL reply is one event.
BillEvent decodeBillPollByte(uint8_t b);

// The events of a POLL reply in words, for the trace: "bill 1 to escrow, validator busy".
std::string billPollMeaning(std::span<const uint8_t> reply);

} // namespace ravlok::devices
