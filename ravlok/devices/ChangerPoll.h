#pragma once

#include "Ravlok32.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ravlok::devices {

// One event of a changer's POLL reply.
struct ChangerEvent {
    enum class Kind {
        Deposited,       // a coin came in: coinType, routing, tubeCount
        ManualDispensed, // coins paid out by hand: coinType, count, tubeCount
        Slugs,           // count slugs since the last POLL
        Status,          // a status code (0000 xxxx)
        Malformed        // a byte this parser cannot place; the rest of the reply is dropped
    };
    Kind kind = Kind::Status;
    int coinType = 0;
    int routing = 0; // 0 cash box, 1 tube, 2 not used, 3 rejected
    int count = 0;
    int tubeCount = 0;
    uint8_t code = 0; // Status: the code; Malformed: the byte
};

// Splits a POLL reply into its events, in order. Two-byte events take the byte after them.
std::vector<ChangerEvent> parseChangerPoll(std::span<const uint8_t> reply);

// Whether a POLL reply says the changer is busy (paying out, or unable to answer now).
bool reportsBusy(std::span<const uint8_t> reply);
// Whether a status code says a payout could not go on as asked (a tube jam, a tube sensor).
bool isPayoutFault(uint8_t statusCode);

// What a status code means: the bit it sets in the window's record, the result code that goes
// with the error bit (GetMDBErrorMessage has the technician's text), and its name in the trace.
struct ChangerStatusRow {
    uint8_t code;
    uint32_t bit;     // 0: no bit (just reset, handled by the session)
    int errorCode;    // with CHG_STATUS_ERROR only
    const char* name; // "tube jam"
};
// The row of a status code; codes outside the table give a kError row with
// MDB_ERR_UNKNOWN_STATUS.
ChangerStatusRow changerStatus(uint8_t code);
std::span<const ChangerStatusRow> changerStatusTable();
// Whether a result code is one a status code reports (a condition the window keeps in view).
bool isChangerCondition(int errorCode);

// The events of a POLL reply in words, for the trace: "coin 3 to its tube (26 in it), tube jam".
std::string changerPollMeaning(std::span<const uint8_t> reply);

} // namespace ravlok::devices
