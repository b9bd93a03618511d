/*
 * Checks the library's credit and per-type counts against the soak's own tally and describes each
 * difference in a line of text. Credit comes first, then coins, then bills, and one mismatch does
 * not stop the later checks.
 */
#include "bench/SoakTally.h"

#include <cmath>
#include <cstdio>

namespace soak {
namespace {

// Appends to out, so the coin and bill passes share one list.
void compareCounts(const char* what, const std::array<int, 16>& expected, const TMDBStat& stat,
                   std::vector<std::string>& out) {
    for (size_t t = 0; t < 16; ++t)
        if (stat.Count[t] != expected[t]) {
            char line[128];
            std::snprintf(line, sizeof line, "%s of type %zu: library %d, simulator %d", what, t,
                          int(stat.Count[t]), expected[t]);
            out.emplace_back(line);
        }
}

} // namespace

std::vector<std::string> compare(const Tally& expected, double credit, const TMDBStat& coinStat,
                                 const TMDBStat& billStat) {
    // With 1000 cents in and 250 out, 7.50 agrees, while 7.51 is a full cent off and is reported.
    std::vector<std::string> out;
    // Half a cent: the library keeps the credit as a double of currency units.
    if (std::fabs(credit * 100.0 - double(expected.creditCents())) > 0.5) {
        char line[128];
        std::snprintf(line, sizeof line, "credit: library %.2f, simulator %.2f", credit,
                      double(expected.creditCents()) / 100.0);
        out.emplace_back(line);
    }
    compareCounts("coins", expected.coins, coinStat, out);
    compareCounts("bills", expected.bills, billStat, out);
    return out;
}

} // namespace soak
