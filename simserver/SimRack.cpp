#include "simserver/SimRack.h"

#include "sim/SimBillValidator.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

namespace velt::mdbsim {

using namespace ravlok;

namespace {

template <class T> T* add(std::vector<std::unique_ptr<sim::SimPeripheral>>& list, bool wanted) {
    if (!wanted)
        return nullptr;
    auto device = std::make_unique<T>();
    T* raw = device.get();
    list.push_back(std::move(device));
    return raw;
}

} // namespace

SimRack::SimRack(RackDevices devices) {
    m_changer = add<sim::SimChanger>(m_peripherals, devices.changer);
    m_billValidator = add<sim::SimBillValidator>(m_peripherals, devices.billValidator);
    m_coinValidator = add<sim::SimCoinValidator>(m_peripherals, devices.coinValidator);
}

SimRack::~SimRack() = default;

void SimRack::masterWord(link::Word word, std::vector<sim::TimedWord>& out) {
    for (auto& p : m_peripherals)
        p->onWord(word, out);
}

void SimRack::masterAckLate() {
    for (auto& p : m_peripherals)
        p->onLateAck();
}

} // namespace velt::mdbsim
