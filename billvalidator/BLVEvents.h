#pragma once

#include "Ravlok32.h"

#include <cstdint>
#include <optional>

// How the bill validator window decodes the poll record's status word and route.

// Text for a status word without a bill event (BLV_STATUS_BILL clear); empty when the word, with
// BLV_STATUS_ERROR dropped (the window shows nothing for it), is not exactly one of the table's.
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
