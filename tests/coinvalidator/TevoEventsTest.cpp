#include "coinvalidator/TevoEvents.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    TTevoPoll poll; // Status, CoinType, Slot, RejectNumber, Detail, ErrorCode
    std::optional<QString> panel0;
    int marked;
    std::optional<int32_t> error;
};

const Case kCases[] = {
    {"coin", {0x1, 3, 2, 0, 0, 0}, "Coin 3", 3, {}},
    {"coin with slot", {0x1, 3, 2, 0, 1, 0}, "Coin 3, Slot 2", 3, {}},
    {"coin with slot, detail -1", {0x1, 15, -4, 0, -1, 0}, "Coin 15, Slot -4", 15, {}},
    {"coin type 16 is text only", {0x1, 16, 0, 0, 0, 0}, "Coin 16", -1, {}},
    {"negative coin type is text only", {0x1, -1, 0, 0, 0, 0}, "Coin -1", -1, {}},
    {"coin type 0", {0x1, 0, 0, 0, 0, 0}, "Coin 0", 0, {}},
    {"reset", {0x2, 5, 0, 0, 0, 0}, "Reset", -1, {}},
    {"reject", {0x4, 5, 0, 0, 1, 0}, "Reject", -1, {}},
    {"unknown", {0x40, 0, 0, 0, 0, 0}, "Unknown", -1, {}},
    {"no response", {0x80, 0, 0, 0, 0, 0}, "No-Response time exceeded", -1, {}},
    {"numbered reject", {0x8, 12, 0, 5, 0, 0}, "Reject 5", -1, {}},
    {"numbered reject with coin", {0x8, 12, 0, 5, 1, 0}, "Reject 5, Coin 12", -1, {}},
    {"coin then numbered reject", {0x9, 4, 1, 7, 1, 0}, "Reject 7, Coin 4", 4, {}},
    // The numbered reject is examined after bits 6 and 7, so it wins over both.
    {"numbered reject after no response", {0x88, 0, 0, 2, 0, 0}, "Reject 2", -1, {}},
    {"no response after reset and reject",
     {0x86, 0, 0, 0, 0, 0},
     "No-Response time exceeded",
     -1,
     {}},
    {"error alone", {0x1000'0000, 3, 0, 0, 0, 9}, {}, -1, 9},
    {"error with coin", {0x1000'0001, 3, 0, 0, 0, 9}, "Coin 3", 3, 9},
    {"error code 0 is still reported", {0x1000'0000, 0, 0, 0, 0, 0}, {}, -1, 0},
    {"nothing", {0, 3, 0, 0, 0, 9}, {}, -1, {}},
    {"ignored bits", {0xEFFF'FF30, 3, 0, 0, 0, 9}, {}, -1, {}},
};

} // namespace

TEST(TevoEvents, DecodesStatusBitsInTheirOrder) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const TevoEventView view = DecodeTevoPoll(c.poll);
        EXPECT_EQ(view.panel0, c.panel0);
        EXPECT_EQ(view.markedCoin, c.marked);
        EXPECT_EQ(view.errorCode, c.error);
    }
}
