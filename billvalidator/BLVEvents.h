#pragma once

#include <cstdint>
#include <optional>

// How the bill validator window decodes the poll record's status word and route.

// Bit 0 of the status word: the record holds a bill event (bill type and route are valid).
constexpr uint32_t BLVBillEventBit = 0x1;
// Bit 28 of the status word carries nothing the window shows.
constexpr uint32_t BLVIgnoredBit = 0x1000'0000;

// Text for a status word without a bill event; empty when the word (after dropping bit 28) is
// not exactly one of the table's words.
std::optional<const char*> BLVStatusText(uint32_t status);

// What a bill event does to the window, by route.
struct BLVRouteRow {
    int32_t route;
    bool markOwnBill;   // mark the bill's value field; otherwise clear every mark
    int32_t markState;  // 0 = stacked colour, 1 = escrow colour
    bool escrowButtons; // show the escrow buttons (return / stack); otherwise hide them
    const char* suffix; // appended to "Bill <n>"
};

// The row of a route; empty for a route with no text of its own.
std::optional<BLVRouteRow> BLVRouteOf(int32_t route);
