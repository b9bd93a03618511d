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
}};

constexpr std::array<BLVRouteRow, 4> kRouteRows{{
    {0, true, 0, false, " - Stacked"},
    {1, true, 1, true, " - Escrow Position"},
    {2, false, 0, false, " - Returned"},
    {4, false, 0, false, " - Abgewiesen"},
}};

} // namespace

std::optional<const char*> BLVStatusText(uint32_t status) {
    const uint32_t word = status & ~BLVIgnoredBit;
    auto row = std::ranges::find(kStatusRows, word, &BLVStatusRow::status);
    if (row == kStatusRows.end())
        return std::nullopt;
    return row->text;
}

std::optional<BLVRouteRow> BLVRouteOf(int32_t route) {
    auto row = std::ranges::find(kRouteRows, route, &BLVRouteRow::route);
    if (row == kRouteRows.end())
        return std::nullopt;
    return *row;
}
