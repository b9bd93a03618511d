#pragma once

#include "simserver/Commands.h"

namespace velt::mdbsim {

// Reads command lines from in and writes each reply to out, until in ends, stop is set or a
// command stops the server. A line longer than kMaxLine is refused whole.
void serveControl(int in, int out, ControlTarget& target);

constexpr size_t kMaxLine = 1024;

} // namespace velt::mdbsim
