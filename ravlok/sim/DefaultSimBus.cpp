#include "sim/DefaultSimBus.h"

#include "sim/SimBillValidator.h"
#include "sim/SimCashlessReader.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

namespace ravlok::sim {
namespace {

struct Slot {
    uint8_t address;
    std::unique_ptr<SimPeripheral> (*make)();
};

// One line per simulated device. Until a device kind has its own peripheral, a test device
// stands at its address, so the scan finds something there.
const Slot kSlots[] = {
    {0x08, []() -> std::unique_ptr<SimPeripheral> { return std::make_unique<SimChanger>(); }},
    {0x10,
     []() -> std::unique_ptr<SimPeripheral> { return std::make_unique<SimCashlessReader>(0x10); }},
    {0x30, []() -> std::unique_ptr<SimPeripheral> { return std::make_unique<SimBillValidator>(); }},
    {0x60,
     []() -> std::unique_ptr<SimPeripheral> { return std::make_unique<SimCashlessReader>(0x60); }},
    {0x78, []() -> std::unique_ptr<SimPeripheral> { return std::make_unique<SimCoinValidator>(); }},
};

} // namespace

std::unique_ptr<SimPeripheral> makeDefaultPeripheral(uint8_t address) {
    for (const Slot& s : kSlots)
        if (s.address == address)
            return s.make();
    return {};
}

std::unique_ptr<SimBus> makeDefaultSimBus() {
    auto bus = std::make_unique<SimBus>();
    for (const Slot& s : kSlots)
        bus->attach(s.make());
    return bus;
}

} // namespace ravlok::sim
