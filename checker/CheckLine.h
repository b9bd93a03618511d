#pragma once

#include "checker/CheckOptions.h"

#include <optional>
#include <string>

namespace velt::mdbcheck {

// The line a check runs on, decided before anything is opened.
struct CheckLine {
    int port = 0;           // the COM number handed to OpenMDB
    bool simulated = false; // the library's own simulated bus
    std::string text;       // "COM2 = uart:/dev/ttyS0", "simulated bus", for the report
};

// The port of the options as the port map has it. A number without an entry, or an entry that
// cannot be used, is refused (nullopt, why names the file and section to edit): a station that
// lost its settings must not pass on the simulated devices. "sim", or a port mapped to sim, is
// the simulated bus.
std::optional<CheckLine> chooseLine(const CheckOptions& options, std::string& why);

} // namespace velt::mdbcheck
