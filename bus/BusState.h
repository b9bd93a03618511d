#pragma once

#include "Ravlok32.h"

#include <cstdint>

// What the scan learnt of each bus address (0-15); never cleared.
extern TMDBDevice MDBDeviceTable[16];
// True from a successful open until "&Close".
extern bool BusOpen;
// Decimal places of money shown outside the device windows; 2 at start. The change giver and
// coin validator windows set it from their device.
extern int32_t DecimalPlaces;
