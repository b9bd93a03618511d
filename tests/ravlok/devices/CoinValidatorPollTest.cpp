// The coin validator's POLL translation: reply bytes to events, as a table.
#include "devices/CoinValidatorPoll.h"
#include "Ravlok32.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace ravlok::devices;

namespace {

// Brace initialisation makes a status constant that does not fit an unsigned 32-bit value a
// compile error, and the common type lets bits be joined, as kUnreadable does.
constexpr uint32_t kCoin = uint32_t{TEVO_STATUS_COIN_ACCEPTED};
constexpr uint32_t kReset = uint32_t{TEVO_STATUS_RESET};
constexpr uint32_t kReject = uint32_t{TEVO_STATUS_REJECT};
constexpr uint32_t kNumbered = uint32_t{TEVO_STATUS_REJECT_NUMBERED};
constexpr uint32_t kUnknown = uint32_t{TEVO_STATUS_UNKNOWN};
constexpr uint32_t kError = uint32_t{TEVO_STATUS_ERROR};

using E = TevoEffect;

// The fields of a TevoEvent that the tables compare. A row may stop early: whatever it leaves out
// takes the default given here and is still compared, so coin(3, 2) also demands reject number 0,
// count 0 and error 0.
struct Ev {
    E effect;
    uint32_t status;
    int coinType = -1;
    int slot = -1;
    int rejectNumber = 0;
    int count = 0;
    int errorCode = 0;
    bool operator==(const Ev&) const = default;
};

// googletest prints a failed comparison through this operator and finds it by argument-dependent
// lookup, so it has to stay in the namespace of Ev. The base returns to decimal after the status,
// or type 12 would print as "c".
std::ostream& operator<<(std::ostream& os, const Ev& e) {
    return os << "{effect " << static_cast<int>(e.effect) << ", status 0x" << std::hex << e.status
              << std::dec << ", type " << e.coinType << ", slot " << e.slot << ", reject "
              << e.rejectNumber << ", count " << e.count << ", error " << e.errorCode << "}";
}

std::vector<Ev> parse(const std::vector<uint8_t>& reply) {
    std::vector<Ev> out;
    for (const TevoEvent& e : parseTevoPoll(reply)) {
        // Filled by position, so the order here must follow the members of Ev.
        out.push_back(
            {e.effect, e.status, e.coinType, e.slot, e.rejectNumber, e.count, e.errorCode});
        // Ev has no text field, so the text of each parsed event is checked here instead.
        EXPECT_NE(e.text, nullptr);
    }
    return out;
}

Ev coin(int type, int slot) {
    return {E::Accepted, kCoin, type, slot};
}
Ev returned(int type, int number) {
    return {E::RejectedWithType, kNumbered, type, -1, number};
}
Ev fault(int code) {
    return {E::Fault, kError, -1, -1, 0, 0, code};
}
const Ev kJustReset{E::JustReset, kReset};
const Ev kUnknownEvent{E::Unknown, kUnknown};
const Ev kUnreadable{E::Unreadable, kUnknown | kError, -1, -1, 0, 0, MDB_ERR_PROTOCOL};

TEST(CoinValidatorPoll, RepliesSplitIntoEventsInOrder) {
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
        std::vector<Ev> events;
    };
    // In the coin rows the low four bits of the first byte are the type and the second byte is the
    // slot: 0x53 0x02 is type 3, slot 2. 0x7C 0x05 is type 12 returned with number 5, and 0x23
    // counts 3 slugs in its low bits.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"coin to its slot", {0x53, 0x02}, {coin(3, 2)}},
        {"coin to the cash box", {0x4F, 0x08}, {coin(15, 8)}},
        {"coin, slot not said", {0x50, 0x00}, {coin(0, 0)}},
        {"known coin returned", {0x7C, 0x05}, {returned(12, 5)}},
        {"unknown coin returned", {0x10, 0x02}, {{E::RejectedNoType, kNumbered, -1, -1, 2}}},
        {"slugs", {0x23}, {{E::Slugs, kReject, -1, -1, 0, 3}}},
        {"just reset", {0x0B}, {kJustReset}},
        {"busy", {0x0A}, {fault(MDB_ERR_BUSY)}},
        // Shapes the changer uses take their second byte, so the next event still reads right.
        {"routing 10", {0x63, 0x01, 0x0B}, {kUnknownEvent, kJustReset}},
        {"manual dispense", {0x92, 0x05, 0x51, 0x01}, {kUnknownEvent, coin(1, 1)}},
        // A byte of unknown length ends the reply: what follows cannot be placed.
        {"reserved 0x11", {0x52, 0x03, 0x11, 0x53, 0x01}, {coin(2, 3), kUnreadable}},
        {"reserved 0x1F", {0x1F, 0x0B}, {kUnreadable}},
        {"two-byte event cut short", {0x0B, 0x55}, {kJustReset, kUnreadable}},
        {"a full reply of mixed events",
         {0x50, 0x01, 0x23, 0x0B, 0x71, 0x01, 0x10, 0x02, 0x4F, 0x08, 0x0C, 0x05, 0x52, 0x03, 0x00,
          0x21},
         {coin(0, 1),
          {E::Slugs, kReject, -1, -1, 0, 3},
          kJustReset,
          returned(1, 1),
          {E::RejectedNoType, kNumbered, -1, -1, 2},
          coin(15, 8),
          fault(MDB_ERR_COIN_JAM),
          fault(MDB_ERR_DOUBLE_ARRIVAL),
          coin(2, 3),
          kUnknownEvent,
          {E::Slugs, kReject, -1, -1, 0, 1}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.reply), c.events) << c.name;
}

TEST(CoinValidatorPoll, StatusCodes) {
    struct Case {
        uint8_t code;
        Ev event;
    };
    // Codes without a fault of their own give an Unknown event, not an Unreadable one: their
    // length is known, so parsing could go on after them.
    const Case cases[] = {
        {0x00, kUnknownEvent},
        {0x01, kUnknownEvent},
        {0x02, kUnknownEvent},
        {0x03, fault(MDB_ERR_NO_CREDIT)},
        {0x04, kUnknownEvent},
        {0x05, fault(MDB_ERR_DOUBLE_ARRIVAL)},
        {0x06, fault(MDB_ERR_ACCEPTOR_UNPLUGGED)},
        {0x07, kUnknownEvent},
        {0x08, fault(MDB_ERR_ROM_CHECKSUM)},
        {0x09, fault(MDB_ERR_COIN_ROUTING)},
        {0x0A, fault(MDB_ERR_BUSY)},
        {0x0B, kJustReset},
        {0x0C, fault(MDB_ERR_COIN_JAM)},
        {0x0D, fault(MDB_ERR_COIN_REMOVAL)},
        {0x0E, kUnknownEvent},
        {0x0F, kUnknownEvent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse({c.code}), std::vector<Ev>{c.event})
            << "status 0x" << std::hex << int(c.code);
}

// Every first byte belongs to exactly one shape, and no reply reads past its end.
TEST(CoinValidatorPoll, EveryByteHasAShape) {
    for (int b = 0; b < 256; ++b) {
        // The second byte, 0x01, is a valid one-byte status of its own. The number of events
        // therefore shows how much the first byte took: one event if it used both bytes, two if it
        // left 0x01 to be read separately.
        const auto events = parseTevoPoll(std::vector<uint8_t>{static_cast<uint8_t>(b), 0x01});
        ASSERT_FALSE(events.empty()) << b;
        // True for 0x40 to 0xFF and for 0x10. For example, 0x21 is false and must give two events,
        // slugs and then the unknown status 0x01.
        const bool twoBytes = (b & 0x80) || (b & 0xC0) == 0x40 || b == 0x10;
        // 0x11 to 0x1F: one event, because the 0x01 behind them is dropped.
        const bool unreadable = (b & 0xF0) == 0x10 && b != 0x10;
        if (unreadable)
            EXPECT_EQ(events.size(), 1u) << b;
        else
            EXPECT_EQ(events.size(), twoBytes ? 1u : 2u) << b;
    }
}

} // namespace
