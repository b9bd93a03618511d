#pragma once

#include "link/Word.h"
#include "sim/MasterRules.h"
#include "sim/SimPeripheral.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ravlok::sim {
class SimBillValidator;
class SimCashlessReader;
class SimChanger;
class SimCoinValidator;
} // namespace ravlok::sim

namespace velt::mdbsim {

// Which of the simulated peripherals stand on the bus.
struct RackDevices {
    bool changer = true;
    bool billValidator = true;
    bool coinValidator = true;
    bool reader = true;  // the cashless reader at 0x10
    bool reader2 = true; // the second one, at 0x60
    // Real devices (their profile names) in place of the simulated one at their address.
    std::vector<std::string> profiles{};
};

// The simulated peripherals at their usual addresses (change giver 0x08, cashless readers 0x10
// and 0x60, bill validator 0x30, coin validator 0x78), heard by whoever is the master. The line
// that serves the master and the controls run on different threads: both hold lock() while they
// touch a peripheral.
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
    // Reader 1 (0x10) or 2 (0x60).
    ravlok::sim::SimCashlessReader* reader(int number) const {
        return number == 1 ? m_reader : number == 2 ? m_reader2 : nullptr;
    }
    const std::vector<std::unique_ptr<ravlok::sim::SimPeripheral>>& peripherals() const {
        return m_peripherals;
    }
    // The rules the master broke, as the peripherals saw them (its own lock).
    ravlok::sim::RuleRecorder& rules() { return m_rules; }

private:
    std::mutex m_mutex;
    ravlok::sim::RuleRecorder m_rules;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<ravlok::sim::SimPeripheral>> m_peripherals;
    ravlok::sim::SimChanger* m_changer = nullptr;
    ravlok::sim::SimBillValidator* m_billValidator = nullptr;
    ravlok::sim::SimCoinValidator* m_coinValidator = nullptr;
    ravlok::sim::SimCashlessReader* m_reader = nullptr;
    ravlok::sim::SimCashlessReader* m_reader2 = nullptr;
};

} // namespace velt::mdbsim
