#pragma once

#include "checker/CheckOptions.h"
#include "checker/Customer.h"
#include "checker/Steps.h"

#include <string>

namespace velt::mdbcheck {

// What the checks of one device need.
struct CheckContext {
    const CheckOptions& options;
    Customer& customer;
    std::string manufacturer; // from the scan
};

// The standard check of each device, through the library's operations only. The bus is open
// and the device's session started by the scan.
void checkChanger(Steps& steps, CheckContext& context);
void checkBillValidator(Steps& steps, CheckContext& context);
void checkCoinValidator(Steps& steps, CheckContext& context);

// The steps of a device's check that move money, for the list shown before anything runs;
// empty when it has none.
std::string moneySteps(Device device);

} // namespace velt::mdbcheck
