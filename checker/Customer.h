#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velt::mdbcheck {

enum class Device { Changer, BillValidator, CoinValidator, Reader, Reader2 };

// Whoever puts coins and bills into the devices during the check: the check itself on a
// simulated bus, a person at a test station otherwise.
class Customer {
public:
    virtual ~Customer() = default;
    // Asks for one coin or bill of a type (value already formatted, "0.20"); false when it
    // cannot be done at all (then the step fails with why).
    virtual bool offer(Device device, int type, const std::string& value, std::string& why) = 0;
    // Presents a card holding at least amount (in hundredths, shown as text) at cashless reader
    // 1 or 2, while the reader is enabled; false with why when that cannot be done.
    virtual bool presentCard(int reader, int cents, const std::string& amount,
                             std::string& why) = 0;
    // The acceptance enables the device holds now, where they can be seen from outside (a
    // simulated device); nullopt on real hardware, which has no command to read them.
    virtual std::optional<uint16_t> enables(Device) { return std::nullopt; }
    // For the report: "simulated bus", "velt-mdb-sim at 127.0.0.1:5001", "prompt".
    virtual std::string describe() const = 0;
};

// The library's own simulated bus in this process (the port is mapped to "sim").
std::unique_ptr<Customer> simulatedBusCustomer();
// velt-mdb-sim's command socket at HOST:PORT; null with why set when it cannot be reached.
std::unique_ptr<Customer> simServerCustomer(const std::string& endpoint, std::string& why);
// A person at the terminal: each offer prints what to insert.
std::unique_ptr<Customer> promptCustomer();

const char* deviceName(Device d);

} // namespace velt::mdbcheck
