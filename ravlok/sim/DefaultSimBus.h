#pragma once

#include "sim/SimBus.h"

#include <memory>

namespace ravlok::sim {

// The bus behind a "sim" port: the simulated interface with its peripherals.
std::unique_ptr<SimBus> makeDefaultSimBus();
// The simulated device that stands at an address on that bus, made new; null for another
// address.
std::unique_ptr<SimPeripheral> makeDefaultPeripheral(uint8_t address);

} // namespace ravlok::sim
