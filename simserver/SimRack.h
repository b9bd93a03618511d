#pragma once

#include "link/Word.h"
#include "sim/SimPeripheral.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ravlok::sim {
class SimBillValidator;
class SimChanger;
class SimCoinValidator;
} // namespace ravlok::sim

namespace velt::mdbsim {

// Which of the simulated peripherals stand on the bus.
struct RackDevices {
    bool changer = true;
    bool billValidator = true;
    bool coinValidator = true;
};

// The simulated peripherals at their usual addresses (change giver 0x08, bill validator 0x30,
// coin validator 0x78), heard by whoever is the master. The line that serves the master and
// the controls run on different threads: both hold lock() while they touch a peripheral.
class SimRack {
public:
    explicit SimRack(RackDevices devices);
    ~SimRack();
    SimRack(const SimRack&) = delete;
    SimRack& operator=(const SimRack&) = delete;

    std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }

    // A word from the master reaches every peripheral; what they answer is appended to out.
    void masterWord(ravlok::link::Word word, std::vector<ravlok::sim::TimedWord>& out);
    // The master's ACK came after the peripherals had given up waiting for it.
    void masterAckLate();

    // Null where the device is not on the bus.
    ravlok::sim::SimChanger* changer() const { return m_changer; }
    ravlok::sim::SimBillValidator* billValidator() const { return m_billValidator; }
    ravlok::sim::SimCoinValidator* coinValidator() const { return m_coinValidator; }
    const std::vector<std::unique_ptr<ravlok::sim::SimPeripheral>>& peripherals() const {
        return m_peripherals;
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ravlok::sim::SimPeripheral>> m_peripherals;
    ravlok::sim::SimChanger* m_changer = nullptr;
    ravlok::sim::SimBillValidator* m_billValidator = nullptr;
    ravlok::sim::SimCoinValidator* m_coinValidator = nullptr;
};

} // namespace velt::mdbsim
