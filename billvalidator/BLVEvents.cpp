/*
 * Translates the status word and the route of a bill validator poll into what the window shows.
 * Both lookups search a constant table for an exact match and return an empty optional when no row
 * fits, leaving the caller to decide what stays on screen.
 */
#include "billvalidator/BLVEvents.h"

#include <algorithm>
#include <array>

namespace {

struct BLVStatusRow {
    uint32_t status; // the whole status word, bits 0 and 28 clear
    const char* text;
};

// Some texts are German or misspelt on purpose: users know them as they stand.
constexpr std::array<BLVStatusRow, 12> kStatusRows{{
    {BLV_STATUS_MOTOR, "Motor failurer"},
    {BLV_STATUS_SENSOR, "Sensor failure"},
    {BLV_STATUS_BUSY, "Busy"},
    {BLV_STATUS_ROM_CHECKSUM, "ROM Checksum"},
    {BLV_STATUS_JAM, "Bill Jam"},
    {BLV_STATUS_RESET, "Reset"},
    {BLV_STATUS_BILL_REMOVED, "Bill manual removed"},
    {BLV_STATUS_CASHBOX_OUT, "Kasse entfernt"},
    {BLV_STATUS_INVALID_ESCROW, "Invalid Escrow"},
    {BLV_STATUS_REJECT, "Reject"},
    {BLV_STATUS_NO_RESPONSE, "No-Response time exceeded"},
    {BLV_STATUS_UNKNOWN, "Unknown"},
}};

// Where markOwnBill is false, markState has no effect: the window then passes MarkBill() a bill
// type beyond its fields, which just clears the marks.
constexpr std::array<BLVRouteRow, 4> kRouteRows{{
    {.route = BLV_ROUTE_STACKED,
     .markOwnBill = true,
     .markState = 0,
     .escrowButtons = false,
     .suffix = " - Stacked"},
    {.route = BLV_ROUTE_ESCROW,
     .markOwnBill = true,
     .markState = 1,
     .escrowButtons = true,
     .suffix = " - Escrow Position"},
    {.route = BLV_ROUTE_RETURNED,
     .markOwnBill = false,
     .markState = 0,
     .escrowButtons = false,
     .suffix = " - Returned"},
    {.route = BLV_ROUTE_REJECTED,
     .markOwnBill = false,
     .markState = 0,
     .escrowButtons = false,
     .suffix = " - Abgewiesen"},
}};

} // namespace

std::optional<const char*> BLVStatusText(uint32_t status) {
    const uint32_t word = status & ~uint32_t(BLV_STATUS_ERROR);
    // Compares the whole word rather than testing bits, so a row's flag together with a further
    // one does not find that row.
    auto row = std::ranges::find(kStatusRows, word, &BLVStatusRow::status);
    if (row == kStatusRows.end())
        return std::nullopt;
    return row->text;
}

std::optional<BLVRouteRow> BLVRouteOf(int32_t route) {
    auto row = std::ranges::find(kRouteRows, route, &BLVRouteRow::route);
    if (row == kRouteRows.end())
        return std::nullopt;
    // A copy of the row; its suffix points to a string literal, which stays valid for the life of
    // the program.
    return *row;
}
