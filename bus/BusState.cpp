/*
 * Defines the shared bus state: no devices known, bus closed, two decimals.
 */
#include "bus/BusState.h"

TMDBDevice MDBDeviceTable[16] = {};
bool BusOpen = false;
int32_t DecimalPlaces = 2;
