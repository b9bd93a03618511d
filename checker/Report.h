#pragma once

#include <string>
#include <vector>

namespace velt::mdbcheck {

enum class Outcome { Passed, Failed, Skipped };

// One step of the check: which device (the suite), what it checked, and how it ended.
struct StepResult {
    std::string suite; // "bus", "change giver", "bill validator", "coin validator"
    std::string name;  // "identification and setup", "coin type 2 (0.20) accepted", ...
    Outcome outcome = Outcome::Passed;
    std::string message; // what was seen: values on a pass, the reason on a failure or skip
    double seconds = 0;
};

struct CheckReport {
    std::string port;      // "COM1", "sim" for --port sim
    std::string line;      // what the port leads to: "COM2 = uart:/dev/ttyS0", "simulated bus"
    std::string startedAt; // ISO 8601, local time
    std::string hostname;
    std::vector<StepResult> steps;

    int count(Outcome o) const;
    int count(const std::string& suite, Outcome o) const;
    // The suites in the order their first step came.
    std::vector<std::string> suites() const;
};

// The report as JUnit XML: one testsuite per device, one testcase per step; a failed step has
// a <failure>, a skipped one <skipped>. Texts from devices are escaped and cleaned of bytes
// that XML cannot hold.
std::string junitXml(const CheckReport& report);

// The same as plain text for people: the failed and skipped steps by name, then the totals.
std::string textSummary(const CheckReport& report);

// Text that XML can carry: escaped markup characters, control bytes and bytes outside ASCII
// replaced by '?'.
std::string xmlText(const std::string& text);

} // namespace velt::mdbcheck
