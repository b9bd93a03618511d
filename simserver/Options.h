#pragma once

#include "simserver/Endpoint.h"
#include "simserver/SimRack.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velt::mdbsim {

struct Options {
    enum class Line { Tcp, Uart };
    Line line = Line::Tcp;
    Endpoint listen;                 // Line::Tcp
    std::string uartPath;            // Line::Uart
    std::optional<Endpoint> control; // the command socket, if any
    bool readStdin = true;
    RackDevices devices;
    bool wireTime = false;
    bool trace = false;
    std::optional<std::chrono::microseconds> ackDeadline; // else the line's own
    std::vector<std::string> misbehave; // misbehaviours every device has from the start
    std::string reportPath;             // JUnit of the master's rules, written at the stop
    bool help = false;
};

// Parses the arguments after the program name; nullopt with why set when they make no sense.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& why);

// The text of --help.
std::string usage();

} // namespace velt::mdbsim
