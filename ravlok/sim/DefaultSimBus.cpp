#include "sim/DefaultSimBus.h"

#include "sim/SimBillValidator.h"
#include "sim/SimCashlessReader.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

#include <cstdlib>
#include <sstream>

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
    // Misbehaviours from the environment (VELT_SIM_MISBEHAVE=bad-checksum,slow-reply): for a
    // device check run against the built-in devices, which no command line reaches.
    std::vector<Misbehaviour> misbehave;
    if (const char* env = std::getenv("VELT_SIM_MISBEHAVE")) {
        std::istringstream in(env);
        for (std::string name; std::getline(in, name, ',');)
            if (const auto m = misbehaviourNamed(name))
                misbehave.push_back(*m);
    }
    for (const Slot& s : kSlots) {
        SimPeripheral& p = bus->attach(s.make());
        for (Misbehaviour m : misbehave)
            p.setMisbehaving(m, true);
    }
    return bus;
}

} // namespace ravlok::sim
