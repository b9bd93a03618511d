#pragma once

#include <cstdint>
#include <string>

namespace ravlok::api {

// Where a COM port number leads: an entry "COM<n>" in section [Ports] of Ravlok32.ini, next to
// the application's settings ($XDG_CONFIG_HOME, else ~/.config). No file or no entry: sim.
struct PortTarget {
    enum class Kind { Sim, Uart, Usb, Tcp };
    Kind kind = Kind::Sim;
    std::string path;  // uart/usb: the device; tcp: the host
    uint16_t port = 0; // tcp
    std::string value; // the entry for error texts, control bytes as \xNN ("sim" when none)
};

// The folder the application keeps its settings in.
std::string configDirectory();
std::string portMapPath();

// Finds key in [section] of the file at path as the profile functions do: names without regard
// to case, the first match wins, ';' starts a comment line. False when the file or the key is
// missing.
bool readIniValue(const std::string& path, const std::string& section, const std::string& key,
                  std::string& value);

// Parses one entry value ("sim", "uart:/dev/ttyS0", "usb:/dev/ttyACM0", "tcp:HOST:PORT",
// "tcp:[::1]:PORT"). On a bad value returns false with why set.
bool parsePortValue(const std::string& value, PortTarget& target, std::string& why);

// Looks up COM<port> in the port map file. False with why set when the entry is not usable.
bool lookUpPort(int port, PortTarget& target, std::string& why);

} // namespace ravlok::api
