#pragma once

#include "checker/CheckOptions.h"
#include "checker/Customer.h"
#include "checker/Steps.h"

#include <cstddef>
#include <cstdint>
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
void checkReader(Steps& steps, CheckContext& context, int reader);

// A result code with its text, for a step's message.
std::string error(int32_t rc);
// A fixed-size text field of a record, up to its NUL, without trailing blanks.
std::string text(const char* field, size_t n);

// The steps of a device's check that move money, for the list shown before anything runs;
// empty when it has none.
std::string moneySteps(Device device);

} // namespace velt::mdbcheck
