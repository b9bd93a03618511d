/*
 * Decides which line a check runs on by reading the port map, without opening a port. A request
 * for the simulated bus searches the map for a port that leads there, while a numbered port must
 * have an entry that parses. The answer is a CheckLine ready for runCheck, or nullopt with a
 * sentence in why for the user.
 */
#include "checker/CheckLine.h"

#include "api/PortMap.h"

namespace velt::mdbcheck {

namespace {

// Matches the 1-255 range that parseCheckOptions accepts for --port.
constexpr int kMaxComPort = 255;

std::string com(int port) {
    return "COM" + std::to_string(port);
}

// Where to add a line, with an example of each kind.
std::string howToMap(int port, const std::string& path) {
    return "add a line such as \"" + com(port) + " = uart:/dev/ttyS0\" (or usb:/dev/ttyACM0, " +
           "tcp:HOST:PORT) to section [Ports] of " + path +
           ", or check the simulated bus with --port sim";
}

} // namespace

std::optional<CheckLine> chooseLine(const CheckOptions& options, std::string& why) {
    using ravlok::api::PortTarget;
    const std::string path = ravlok::api::portMapPath();
    if (options.simulated) {
        // Any port that leads to the simulated bus: one mapped to sim or one not mapped at all.
        for (int port = 1; port <= kMaxComPort; ++port) {
            std::string value;
            PortTarget target;
            std::string bad;
            // With COM1 = uart:/dev/ttyS0 and no entry for COM2, the search returns port 2. An
            // entry that does not parse is passed over, since it does not show where the port
            // leads.
            if (!ravlok::api::readIniValue(path, "Ports", com(port), value) ||
                (ravlok::api::parsePortValue(value, target, bad) &&
                 target.kind == PortTarget::Kind::Sim))
                return CheckLine{port, true, "simulated bus"};
        }
        why = "every port of section [Ports] of " + path +
              " leads to a real line; map one of them to sim for the simulated bus";
        return std::nullopt;
    }
    std::string value;
    if (!ravlok::api::readIniValue(path, "Ports", com(options.port), value)) {
        why = com(options.port) + " has no line to a bus: " + howToMap(options.port, path);
        return std::nullopt;
    }
    PortTarget target;
    std::string bad;
    if (!ravlok::api::parsePortValue(value, target, bad)) {
        why = com(options.port) + " = " + target.value + " in section [Ports] of " + path +
              " cannot be used (" + bad + "); " + howToMap(options.port, path);
        return std::nullopt;
    }
    if (target.kind == PortTarget::Kind::Sim)
        return CheckLine{options.port, true, "simulated bus (" + com(options.port) + " = sim)"};
    return CheckLine{options.port, false, com(options.port) + " = " + target.value};
}

} // namespace velt::mdbcheck
