#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velt::mdbcheck {

struct CheckOptions {
    int port = 0;                          // COM<port> of the port map
    bool simulated = false;                // --port sim: the library's simulated bus
    std::string reportPath;                // JUnit XML, if wanted
    std::string summaryPath;               // the text summary, if wanted
    bool allowPayout = false;              // steps that move money run only with it
    bool strict = false;                   // a skipped step fails the check too
    bool conformance = false;              // the rules of MDB in place of the standard check
    std::chrono::seconds insertWait{30};   // how long a coin or bill may take to come
    std::optional<std::string> simControl; // velt-mdb-sim's command socket HOST:PORT
    std::vector<int> expected;             // bus addresses that must answer (default 1, 6, 15)
    bool help = false;
};

std::optional<CheckOptions> parseCheckOptions(const std::vector<std::string>& args,
                                              std::string& why);
std::string checkUsage();

} // namespace velt::mdbcheck
