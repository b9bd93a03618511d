#pragma once

#include <string>

namespace velt::mdbsim {

// One line on standard error with the time of day, whole even when threads log at once.
void logLine(const std::string& text);

} // namespace velt::mdbsim
