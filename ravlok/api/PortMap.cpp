/*
 * Finds out which line stands behind a COM number. lookUpPort reads the entry from the [Ports]
 * section of the ini file and hands it to parsePortValue, which splits scheme from rest and passes
 * tcp entries on to parseTcp. A false result comes with a reason in why, and target.value holds a
 * printable form of the entry for the error text. The file is read anew on each lookup, so an edit
 * takes effect at the next open.
 */
#include "api/PortMap.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace ravlok::api {
namespace {

std::string trim(const std::string& s) {
    // The parameter is unsigned char because isspace is undefined for negative values, which plain
    // char can hold for bytes above 0x7F.
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    auto b = std::find_if(s.begin(), s.end(), notSpace);
    auto e = std::find_if(s.rbegin(), s.rend(), notSpace).base();
    // In a blank string b stops at the end and e at the beginning, so b < e fails and the result
    // is empty.
    return b < e ? std::string(b, e) : std::string();
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// The first matching key wins, and section and key ignore case. On false, value is untouched, and
// a missing file looks the same as a missing key.
bool readIniValue(const std::string& path, const std::string& section, const std::string& key,
                  std::string& value) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // A header without a closing bracket ends the current section, so the keys below it
            // are skipped.
            inSection = close != std::string::npos &&
                        lower(trim(line.substr(1, close - 1))) == lower(section);
            continue;
        }
        const auto eq = line.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        if (lower(trim(line.substr(0, eq))) == lower(key)) {
            // Only the first '=' splits the line, so a value may contain more of them. A ';' after
            // the value is part of it.
            value = trim(line.substr(eq + 1));
            return true;
        }
    }
    return false;
}

namespace {

bool parseTcp(const std::string& rest, PortTarget& target, std::string& why) {
    std::string host;
    std::string port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        // Brackets let a host contain colons. In "[A]:4001" close is 2, the colon must be at 3,
        // the host is "A" and the port starts at 4.
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            why = "expected tcp:[ADDRESS]:PORT";
            return false;
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        if (colon == std::string::npos) {
            why = "expected tcp:HOST:PORT";
            return false;
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (host.empty()) {
        why = "the host is missing";
        return false;
    }
    // Five digits at most keep strtol far from overflow, and the digit test shuts out signs and
    // blanks that it would accept. Anything else becomes 0 and fails the range check.
    const bool digits =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
    const long n = digits ? std::strtol(port.c_str(), nullptr, 10) : 0;
    if (n < 1 || n > 65535) {
        why = "the TCP port must be a number from 1 to 65535";
        return false;
    }
    target.kind = PortTarget::Kind::Tcp;
    target.path = host;
    target.port = static_cast<uint16_t>(n);
    return true;
}

// The entry as error texts show it: one line of readable characters, so that a stray byte or a
// runaway line in the file cannot cut or flood the text.
std::string shownValue(const std::string& value) {
    constexpr size_t kMaxShown = 120;
    std::string out;
    for (const char ch : value.substr(0, kMaxShown)) {
        const auto c = static_cast<unsigned char>(ch);
        // A line feed comes out as \x0A. Bytes from 0x80 up pass unchanged, so UTF-8 text stays
        // readable.
        if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += ch;
        }
    }
    if (value.size() > kMaxShown)
        out += "...";
    return out;
}

} // namespace

std::string configDirectory() {
    // An empty variable counts as unset, here and for HOME. With neither set, the result is
    // "./.config".
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config";
}

std::string portMapPath() {
    return configDirectory() + "/Ravlok32.ini";
}

bool parsePortValue(const std::string& value, PortTarget& target, std::string& why) {
    target = PortTarget{};
    target.value = shownValue(value);
    // A NUL would end the path early and open another device than the one written.
    const auto control = std::find_if(value.begin(), value.end(),
                                      [](unsigned char c) { return c < 0x20 || c == 0x7F; });
    if (control != value.end()) {
        why = "the entry holds a control character";
        return false;
    }
    // Only the first colon separates the scheme: "tcp:box:4001" gives "tcp" and "box:4001".
    const auto colon = value.find(':');
    const std::string scheme = lower(value.substr(0, colon));
    const std::string rest = colon == std::string::npos ? std::string() : value.substr(colon + 1);
    // sim takes no colon, so "sim:" is refused; kind stays as PortTarget{} set it.
    if (scheme == "sim" && colon == std::string::npos)
        return true;
    if ((scheme == "uart" || scheme == "usb") && colon != std::string::npos) {
        if (rest.empty()) {
            why = "the device path is missing";
            return false;
        }
        target.kind = scheme == "uart" ? PortTarget::Kind::Uart : PortTarget::Kind::Usb;
        target.path = rest;
        return true;
    }
    if (scheme == "tcp" && colon != std::string::npos)
        return parseTcp(rest, target, why);
    why = "expected sim, uart:PATH, usb:PATH or tcp:HOST:PORT";
    return false;
}

bool lookUpPort(int port, PortTarget& target, std::string& why) {
    std::string value;
    // A missing entry means the simulator, but an entry with nothing after the '=' is found,
    // parsed as an empty scheme and refused.
    if (!readIniValue(portMapPath(), "Ports", "COM" + std::to_string(port), value)) {
        target = PortTarget{};
        target.value = "sim";
        return true;
    }
    return parsePortValue(value, target, why);
}

} // namespace ravlok::api
