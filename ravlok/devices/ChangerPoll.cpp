/*
 * Decodes a coin changer's POLL reply into events and puts those events into words.
 * parseChangerPoll does the byte work; changerPollMeaning and reportsBusy each run the reply
 * through it again, and nothing is kept between calls. Both resolve status codes through
 * changerStatus, which searches one constant table and falls back to a row for undefined codes, so
 * bits, result codes and trace names all come from the same rows.
 */
#include "devices/ChangerPoll.h"

#include "devices/Bytes.h"

#include <cstdio>
#include <utility>

namespace ravlok::devices {
namespace {

constexpr ChangerStatusRow kStatus[] = {
    {0x01, CHG_STATUS_ESCROW_RETURN, 0, "escrow request"},
    {0x02, CHG_STATUS_BUSY, 0, "payout busy"},
    {0x03, CHG_STATUS_ERROR, MDB_ERR_NO_CREDIT, "no credit"},
    {0x04, CHG_STATUS_ERROR, MDB_ERR_TUBE_SENSOR, "defective tube sensor"},
    {0x05, CHG_STATUS_ERROR, MDB_ERR_DOUBLE_ARRIVAL, "double arrival"},
    {0x06, CHG_STATUS_ERROR, MDB_ERR_ACCEPTOR_UNPLUGGED, "acceptor unplugged"},
    {0x07, CHG_STATUS_ERROR, MDB_ERR_TUBE_JAM, "tube jam"},
    {0x08, CHG_STATUS_ERROR, MDB_ERR_ROM_CHECKSUM, "ROM checksum error"},
    {0x09, CHG_STATUS_ERROR, MDB_ERR_COIN_ROUTING, "coin routing error"},
    {0x0A, CHG_STATUS_BUSY, 0, "changer busy"},
    {0x0B, 0, 0, "just reset"},
    {0x0C, CHG_STATUS_ERROR, MDB_ERR_COIN_JAM, "coin jam"},
    {0x0D, CHG_STATUS_ERROR, MDB_ERR_COIN_REMOVAL, "possible credited coin removal"},
};

constexpr ChangerStatusRow kUndefined = {0, CHG_STATUS_ERROR, MDB_ERR_UNKNOWN_STATUS,
                                         "status code MDB does not define"};

std::string eventMeaning(const ChangerEvent& e) {
    const std::string coin = "coin " + std::to_string(e.coinType);
    const std::string inTube = " (" + std::to_string(e.tubeCount) + " in it)";
    switch (e.kind) {
    case ChangerEvent::Kind::Deposited:
        switch (e.routing) {
        case 0:
            return coin + " to the cash box";
        case 1:
            return coin + " to its tube" + inTube;
        case 3:
            return coin + " returned";
        default:
            return coin + " with routing 10, which MDB does not use";
        }
    case ChangerEvent::Kind::ManualDispensed:
        return std::to_string(e.count) + " x " + coin + " paid out by hand" + inTube;
    case ChangerEvent::Kind::Slugs:
        return std::to_string(e.count) + (e.count == 1 ? " slug" : " slugs");
    case ChangerEvent::Kind::Status: {
        const ChangerStatusRow row = changerStatus(e.code);
        // An undefined code comes back as a copy of kUndefined with the code filled in, so the
        // codes match either way and the name pointer tells the two apart. 0x0E thus prints the
        // fallback name followed by its hex byte.
        return row.code == e.code && row.name != kUndefined.name
                   ? std::string(row.name)
                   : std::string(kUndefined.name) + " (" + hexByte(e.code) + ")";
    }
    case ChangerEvent::Kind::Malformed:
        break;
    }
    return "unreadable byte " + hexByte(e.code) + ", rest dropped";
}

} // namespace

bool isChangerCondition(int errorCode) {
    // The fallback row is not part of kStatus, so the loop below would miss its result code.
    if (errorCode == kUndefined.errorCode)
        return true;
    for (const ChangerStatusRow& row : kStatus)
        if (row.bit == CHG_STATUS_ERROR && row.errorCode == errorCode)
            return true;
    return false;
}

// The span points at static storage, so callers may keep it.
std::span<const ChangerStatusRow> changerStatusTable() {
    return kStatus;
}

ChangerStatusRow changerStatus(uint8_t code) {
    for (const ChangerStatusRow& row : kStatus)
        if (row.code == code)
            return row;
    // The caller's code goes into a copy, so the result still says which undefined code arrived.
    ChangerStatusRow row = kUndefined;
    row.code = code;
    return row;
}

std::string changerPollMeaning(std::span<const uint8_t> reply) {
    std::string out;
    for (const ChangerEvent& e : parseChangerPoll(reply)) {
        if (!out.empty())
            out += ", ";
        out += eventMeaning(e);
    }
    return out;
}

std::vector<ChangerEvent> parseChangerPoll(std::span<const uint8_t> reply) {
    std::vector<ChangerEvent> events;
    for (size_t i = 0; i < reply.size(); ++i) {
        const uint8_t b = reply[i];
        ChangerEvent e;
        // Example: 0x53 0x1A is 0101 0011 with 26 after it, giving coin type 3, routing 1 and 26
        // coins in the tube.
        const bool twoBytes = (b & 0x80) || (b & 0xC0) == 0x40;
        if (twoBytes) {
            // Events already decoded are kept; only the cut-off one becomes Malformed.
            if (i + 1 >= reply.size()) {
                e.kind = ChangerEvent::Kind::Malformed; // its second byte is missing
                e.code = b;
                events.push_back(e);
                break;
            }
            e.coinType = b & 0x0F;
            // Advancing i here keeps the loop from reading the tube count as an event of its own.
            e.tubeCount = reply[++i];
            // Bit 7 decides first, because bit 6 then belongs to the count: 0xC5 is four coins of
            // type 5 paid out, not a deposit.
            if (b & 0x80) {
                e.kind = ChangerEvent::Kind::ManualDispensed;
                e.count = (b >> 4) & 0x07;
            } else {
                e.kind = ChangerEvent::Kind::Deposited;
                e.routing = (b >> 4) & 0x03;
            }
        } else if ((b & 0xE0) == 0x20) {
            // Only 0x00 to 0x3F get this far; the low five bits are the count, so 0x23 means 3
            // slugs.
            e.kind = ChangerEvent::Kind::Slugs;
            e.count = b & 0x1F;
        } else if ((b & 0xF0) == 0x00) {
            e.kind = ChangerEvent::Kind::Status;
            e.code = b;
        } else {
            // 0001 xxxx: file transport messages, whose length we do not know.
            e.kind = ChangerEvent::Kind::Malformed;
            e.code = b;
            events.push_back(e);
            // Going on would risk reading message data as coins or status codes.
            break;
        }
        events.push_back(e);
    }
    return events;
}

// A busy status counts wherever it stands among the decoded events, but one behind a malformed
// byte is not seen.
bool reportsBusy(std::span<const uint8_t> reply) {
    for (const ChangerEvent& e : parseChangerPoll(reply))
        if (e.kind == ChangerEvent::Kind::Status && changerStatus(e.code).bit == CHG_STATUS_BUSY)
            return true;
    return false;
}

// Takes the changer's raw status code, unlike isChangerCondition, which takes the result code from
// the table.
bool isPayoutFault(uint8_t statusCode) {
    return statusCode == 0x04 || statusCode == 0x07; // defective tube sensor, tube jam
}

} // namespace ravlok::devices
