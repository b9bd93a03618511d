#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace velt::mdbsim {

class SimRack;

// What the controls act on: the peripherals and the switches of the running server.
struct ControlTarget {
    SimRack& rack;
    std::atomic<bool>& wireTime;
    std::atomic<bool>& stop;
    std::atomic<bool>* trace = nullptr; // the log's trace of the bus, where there is one
};

// The answer to one command line: text lines, then "ok" or "error: why" as the last line.
struct CommandReply {
    bool ok = true;
    std::vector<std::string> lines;
    std::string error;
};

// One control: its name, the arguments it takes (for help) and what it does.
struct CommandSpec {
    const char* name;
    const char* arguments;
    const char* help;
    CommandReply (*run)(ControlTarget& target, const std::vector<std::string>& args);
};

// Every control, in the order help lists them.
const std::vector<CommandSpec>& commands();

// Runs one line ("coin 2", "mute changer", "help"); empty lines and lines starting with '#'
// do nothing and answer ok.
CommandReply runCommand(ControlTarget& target, const std::string& line);

// The reply as it goes on the wire: its lines, then "ok" or "error: ...", each ending in '\n'.
std::string formatReply(const CommandReply& reply);

} // namespace velt::mdbsim
