/*
 * Checks two lookups that turn raw bill validator numbers into something to display: BLVStatusText
 * for status words and BLVRouteOf for the route of a bill. Both return an optional that is empty
 * for unknown input, and the tables here cover known values, near misses and extremes. No window
 * or fake is involved.
 */
#include "billvalidator/BLVEvents.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct StatusCase {
    uint32_t status;
    const char* text; // nullptr: the word has no text
};

TEST(BLVEvents, StatusWordsMapToTheirTexts) {
    // A word must equal one table entry once bit 28 is removed: 0x10000004 becomes 0x4 and gives
    // "Sensor failure", while 0x6 combines the bits of two known words and gives nothing.
    const StatusCase cases[] = {
        {0x2, "Motor failurer"},
        {0x4, "Sensor failure"},
        {0x8, "Busy"},
        {0x10, "ROM Checksum"},
        {0x20, "Bill Jam"},
        {0x40, "Reset"},
        {0x80, "Bill manual removed"},
        {0x100, "Kasse entfernt"},
        {0x400, "Invalid Escrow"},
        {0x800, "Reject"},
        {0x1000, "No-Response time exceeded"},
        {0x80000, "Unknown"},
        // bit 28 is dropped before matching
        {0x1000'0004, "Sensor failure"},
        {0x1008'0000, "Unknown"},
        // no text: nothing, several bits, bit 9, bits outside the table, bit 28 alone
        {0x0, nullptr},
        {0x6, nullptr},
        {0x200, nullptr},
        {0x2000, nullptr},
        {0x4'0000, nullptr},
        {0x1000'0000, nullptr},
        {0x8000'0002, nullptr},
        {0xFFFF'FFFE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "status 0x" << c.status);
        const auto text = BLVStatusText(c.status);
        if (c.text) {
            // ASSERT_TRUE ends the test on an empty result, so the dereference below is reached
            // only with a value.
            ASSERT_TRUE(text.has_value());
            EXPECT_EQ(std::string(*text), c.text);
        } else {
            EXPECT_FALSE(text.has_value());
        }
    }
}

// For a route with known set to false, the remaining fields are fillers that the loop does not
// read.
struct RouteCase {
    int32_t route;
    bool known;
    bool markOwnBill;
    int32_t markState;
    bool escrowButtons;
    const char* suffix;
};

TEST(BLVEvents, RoutesDecideMarkButtonsAndText) {
    const RouteCase cases[] = {
        {.route = 0,
         .known = true,
         .markOwnBill = true,
         .markState = 0,
         .escrowButtons = false,
         .suffix = " - Stacked"},
        {.route = 1,
         .known = true,
         .markOwnBill = true,
         .markState = 1,
         .escrowButtons = true,
         .suffix = " - Escrow Position"},
        {.route = 2,
         .known = true,
         .markOwnBill = false,
         .markState = 0,
         .escrowButtons = false,
         .suffix = " - Returned"},
        {.route = 4,
         .known = true,
         .markOwnBill = false,
         .markState = 0,
         .escrowButtons = false,
         .suffix = " - Abgewiesen"},
        {.route = 3,
         .known = false,
         .markOwnBill = false,
         .markState = 0,
         .escrowButtons = false,
         .suffix = ""},
        {.route = 5,
         .known = false,
         .markOwnBill = false,
         .markState = 0,
         .escrowButtons = false,
         .suffix = ""},
        {.route = -1,
         .known = false,
         .markOwnBill = false,
         .markState = 0,
         .escrowButtons = false,
         .suffix = ""},
        {.route = INT32_MAX,
         .known = false,
         .markOwnBill = false,
         .markState = 0,
         .escrowButtons = false,
         .suffix = ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "route " << c.route);
        const auto row = BLVRouteOf(c.route);
        ASSERT_EQ(row.has_value(), c.known);
        // An unknown route yields an empty optional, so there is no row to look into.
        if (!c.known)
            continue;
        EXPECT_EQ(row->markOwnBill, c.markOwnBill);
        // The mark state has a meaning only when the route marks the bill's own field, so routes 2
        // and 4 leave it unchecked.
        if (c.markOwnBill) {
            EXPECT_EQ(row->markState, c.markState);
        }
        EXPECT_EQ(row->escrowButtons, c.escrowButtons);
        EXPECT_EQ(std::string(row->suffix), c.suffix);
    }
}

} // namespace
