#pragma once

#include "simserver/Options.h"

#include <atomic>

namespace velt::mdbsim {

// Runs the simulated bus as the options say until stop is set (a signal, or the command
// 'quit'). Returns the program's exit code: 0 after a normal stop, 1 when the line could not
// be opened or failed.
int runServer(const Options& options, std::atomic<bool>& stop);

} // namespace velt::mdbsim
