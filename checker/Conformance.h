#pragma once

#include "checker/CheckOptions.h"
#include "checker/Customer.h"
#include "checker/Report.h"

#include <cstdio>

namespace velt::mdbcheck {

// The conformance suite on the open bus: for every device that answers RESET at its address
// (and every expected one), whether it keeps MDB's link, timing and session rules and whether
// its setup data makes sense. Each step cites its rule. It talks to the devices word by word,
// breaking the master's rules on purpose where a rule is only seen that way (a withheld ACK, a
// bad CHK), and never moves money.
void runConformance(CheckReport& report, const CheckOptions& options, Customer& customer,
                    std::FILE* progress);

} // namespace velt::mdbcheck
