#pragma once

#include "sim/SimBus.h"

#include <memory>

namespace ravlok::sim {

// The bus behind a "sim" port: the simulated interface with its peripherals.
std::unique_ptr<SimBus> makeDefaultSimBus();

} // namespace ravlok::sim
