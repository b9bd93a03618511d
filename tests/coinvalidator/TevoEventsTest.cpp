/*
 * Checks the decoding of one poll record into panel text, coin mark and error code, without a
 * window or library. Each table row names the non-zero input fields and the expected view; a
 * single test builds the record, decodes it and compares all three results. Since status bits can
 * be combined, many rows exist to fix which bit wins.
 */
#include "coinvalidator/TevoEvents.h"

#include <gtest/gtest.h>

namespace {

// A poll record with every field named where it is set; the rest are 0.
struct Poll {
    uint32_t Status = 0;
    int32_t CoinType = 0;
    int32_t Slot = 0;
    int32_t RejectNumber = 0;
    int32_t Detail = 0;
    int32_t ErrorCode = 0;
    // The initialiser is positional, so this order must match the member order of TTevoPoll.
    // Swapping two int32_t fields would still compile and silently test other input.
    TTevoPoll record() const { return {Status, CoinType, Slot, RejectNumber, Detail, ErrorCode}; }
};

// The defaults describe a poll with no visible effect, so a row only states what it expects to
// change.
struct Case {
    const char* name;
    Poll poll;
    // No value means the decoder offers no new panel text, which differs from offering an empty
    // one.
    std::optional<QString> panel0 = {};
    int marked = -1;
    // Optional because 0 is a valid code: an error bit with code 0 must give 0, not an absent
    // value.
    std::optional<int32_t> error = {};
};

constexpr uint32_t kCoin = TEVO_STATUS_COIN_ACCEPTED;
constexpr uint32_t kError = TEVO_STATUS_ERROR;

// The text bits are examined in turn and a later one overwrites the text, but not the mark. With
// coin type 4 and numbered reject 7 both set, "Coin 4" becomes "Reject 7, Coin 4" while field 4
// stays marked. Detail decides whether the slot or coin is appended, and any non-zero value
// counts, including -1. Only coin types 0 to 15 are marked.
const Case kCases[] = {
    {.name = "coin",
     .poll = {.Status = kCoin, .CoinType = 3, .Slot = 2},
     .panel0 = "Coin 3",
     .marked = 3},
    {.name = "coin with slot",
     .poll = {.Status = kCoin, .CoinType = 3, .Slot = 2, .Detail = 1},
     .panel0 = "Coin 3, Slot 2",
     .marked = 3},
    {.name = "coin with slot, detail -1",
     .poll = {.Status = kCoin, .CoinType = 15, .Slot = -4, .Detail = -1},
     .panel0 = "Coin 15, Slot -4",
     .marked = 15},
    {.name = "coin type 16 is text only",
     .poll = {.Status = kCoin, .CoinType = 16},
     .panel0 = "Coin 16"},
    {.name = "negative coin type is text only",
     .poll = {.Status = kCoin, .CoinType = -1},
     .panel0 = "Coin -1"},
    {.name = "coin type 0",
     .poll = {.Status = kCoin, .CoinType = 0},
     .panel0 = "Coin 0",
     .marked = 0},
    {.name = "reset", .poll = {.Status = TEVO_STATUS_RESET, .CoinType = 5}, .panel0 = "Reset"},
    {.name = "reject",
     .poll = {.Status = TEVO_STATUS_REJECT, .CoinType = 5, .Detail = 1},
     .panel0 = "Reject"},
    {.name = "unknown", .poll = {.Status = TEVO_STATUS_UNKNOWN}, .panel0 = "Unknown"},
    {.name = "no response",
     .poll = {.Status = TEVO_STATUS_NO_RESPONSE},
     .panel0 = "No-Response time exceeded"},
    {.name = "numbered reject",
     .poll = {.Status = TEVO_STATUS_REJECT_NUMBERED, .CoinType = 12, .RejectNumber = 5},
     .panel0 = "Reject 5"},
    {.name = "numbered reject with coin",
     .poll =
         {.Status = TEVO_STATUS_REJECT_NUMBERED, .CoinType = 12, .RejectNumber = 5, .Detail = 1},
     .panel0 = "Reject 5, Coin 12"},
    {.name = "coin then numbered reject",
     .poll = {.Status = kCoin | TEVO_STATUS_REJECT_NUMBERED,
              .CoinType = 4,
              .Slot = 1,
              .RejectNumber = 7,
              .Detail = 1},
     .panel0 = "Reject 7, Coin 4",
     .marked = 4},
    // The numbered reject is examined after the unknown and no-response bits, so it wins over both.
    {.name = "numbered reject after no response",
     .poll = {.Status = TEVO_STATUS_NO_RESPONSE | TEVO_STATUS_REJECT_NUMBERED, .RejectNumber = 2},
     .panel0 = "Reject 2"},
    {.name = "no response after reset and reject",
     .poll = {.Status = TEVO_STATUS_NO_RESPONSE | TEVO_STATUS_RESET | TEVO_STATUS_REJECT},
     .panel0 = "No-Response time exceeded"},
    {.name = "error alone", .poll = {.Status = kError, .CoinType = 3, .ErrorCode = 9}, .error = 9},
    {.name = "error with coin",
     .poll = {.Status = kError | kCoin, .CoinType = 3, .ErrorCode = 9},
     .panel0 = "Coin 3",
     .marked = 3,
     .error = 9},
    {.name = "error code 0 is still reported", .poll = {.Status = kError}, .error = 0},
    {.name = "nothing", .poll = {.Status = 0, .CoinType = 3, .ErrorCode = 9}},
    // Bits without a meaning in the record: everything but 0-3, 6, 7 and 28.
    {.name = "ignored bits", .poll = {.Status = 0xEFFF'FF30, .CoinType = 3, .ErrorCode = 9}},
};

} // namespace

TEST(TevoEvents, DecodesStatusBitsInTheirOrder) {
    for (const Case& c : kCases) {
        // Adds the row's name to a failure message, as all rows share the same three checks.
        SCOPED_TRACE(c.name);
        const TevoEventView view = DecodeTevoPoll(c.poll.record());
        // EXPECT rather than ASSERT, so a wrong text does not hide a wrong mark or the rows after
        // it.
        EXPECT_EQ(view.panel0, c.panel0);
        EXPECT_EQ(view.markedCoin, c.marked);
        EXPECT_EQ(view.errorCode, c.error);
    }
}
