/*
 * Builds the set of simulated devices and passes the master's words to them. The rack owns the
 * devices in one list, in which the typed pointers find their targets; those pointers stay null
 * for a device that is absent or replaced by a profile. Callers hold lock() around masterWord and
 * masterAckLate.
 */
#include "simserver/SimRack.h"

#include "sim/SimBillValidator.h"
#include "sim/SimCashlessReader.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"
#include "sim/SimProfiles.h"

namespace velt::mdbsim {

using namespace ravlok;

namespace {

// The returned pointer does not own the device. It stays valid when the list grows, since that
// moves the unique_ptrs and not the devices.
template <class T, class... Args>
T* add(std::vector<std::unique_ptr<sim::SimPeripheral>>& list, bool wanted, Args... args) {
    if (!wanted)
        return nullptr;
    auto device = std::make_unique<T>(args...);
    T* raw = device.get();
    list.push_back(std::move(device));
    return raw;
}

} // namespace

SimRack::SimRack(RackDevices devices) {
    for (const std::string& name : devices.profiles) {
        const sim::DeviceProfile* p = sim::findProfile(name);
        if (!p)
            continue; // the options checked the names
        // Keeping the old value in the condition makes a replacement stick: after a profile at
        // 0x08, one at 0x30 leaves changer false.
        devices.changer = devices.changer && p->address != 0x08;
        devices.billValidator = devices.billValidator && p->address != 0x30;
        devices.reader = devices.reader && p->address != 0x10;
        m_peripherals.push_back(sim::makeProfileDevice(*p));
    }
    m_changer = add<sim::SimChanger>(m_peripherals, devices.changer);
    m_billValidator = add<sim::SimBillValidator>(m_peripherals, devices.billValidator);
    m_coinValidator = add<sim::SimCoinValidator>(m_peripherals, devices.coinValidator);
    m_reader = add<sim::SimCashlessReader>(m_peripherals, devices.reader, uint8_t{0x10});
    m_reader2 = add<sim::SimCashlessReader>(m_peripherals, devices.reader2, uint8_t{0x60});
    // Runs last so that profile devices get the recorder too. m_rules is declared before
    // m_peripherals and so outlives them.
    for (auto& p : m_peripherals)
        p->setRuleRecorder(&m_rules);
}

SimRack::~SimRack() = default;

void SimRack::masterWord(link::Word word, std::vector<sim::TimedWord>& out) {
    // The devices' own clock: what takes them time, and the master's silences, run on it.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - m_start);
    // Each device gets the same time for one word, and gets it before the word itself.
    for (auto& p : m_peripherals) {
        p->setTime(now);
        p->onWord(word, out);
    }
}

// serveMaster calls this before it passes on the late word, so the devices know of the delay when
// that word arrives.
void SimRack::masterAckLate() {
    for (auto& p : m_peripherals)
        p->onLateAck();
}

} // namespace velt::mdbsim
