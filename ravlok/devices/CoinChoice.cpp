/*
 * Solves coin change with limited stock in two passes: a table of the sums that can still be made
 * from the smaller coins, then a walk from the largest coin down that consults it. Time and memory
 * grow with the number of types times the target.
 */
#include "devices/CoinChoice.h"

#include <algorithm>
#include <vector>

namespace ravlok::devices {

CoinChoice chooseCoins(const std::array<int, 16>& unit, const std::array<int, 16>& available,
                       int target, bool upTo) {
    CoinChoice none;
    std::vector<int> types; // largest first
    long long stock = 0;
    for (int t = 0; t < 16; ++t) {
        if (unit[t] > 0 && available[t] > 0) {
            types.push_back(t);
            stock += static_cast<long long>(unit[t]) * available[t];
        }
    }
    if (target <= 0 || types.empty())
        return none;
    if (stock < target) {
        if (!upTo)
            return none;
        // The cast cannot overflow, since stock is below an int target here.
        target = static_cast<int>(stock);
    }
    std::stable_sort(types.begin(), types.end(), [&](int a, int b) { return unit[a] > unit[b]; });

    // reach[k][v]: v units can be made from types[k..] alone. Built from the smallest type up.
    const size_t width = static_cast<size_t>(target) + 1;
    std::vector<std::vector<char>> reach(types.size() + 1, std::vector<char>(width, 0));
    reach[types.size()][0] = 1;
    std::vector<int> used(width);
    for (size_t k = types.size(); k-- > 0;) {
        const int u = unit[types[k]];
        const int n = available[types[k]];
        const std::vector<char>& below = reach[k + 1];
        std::vector<char>& here = reach[k];
        for (size_t v = 0; v < width; ++v) {
            if (below[v]) {
                here[v] = 1;
                used[v] = 0;
            } else if (v >= static_cast<size_t>(u) && here[v - u] && used[v - u] < n) {
                here[v] = 1;
                used[v] = used[v - u] + 1;
            }
        }
    }

    int goal = target;
    // This ends at the latest at 0, which no coins at all can make.
    while (goal > 0 && !reach[0][static_cast<size_t>(goal)]) {
        if (!upTo)
            return none;
        --goal;
    }
    CoinChoice out;
    int left = goal;
    for (size_t k = 0; k < types.size() && left > 0; ++k) {
        const int u = unit[types[k]];
        int c = std::min(available[types[k]], left / u);
        // For 60 from one 50 and three 20s, c starts at 1, but the 20s cannot make the remaining
        // 10, so it drops to 0.
        while (c > 0 && !reach[k + 1][static_cast<size_t>(left - c * u)])
            --c;
        out.count[types[k]] = c;
        left -= c * u;
    }
    out.total = goal - left; // left is 0: goal was reachable
    return out;
}

} // namespace ravlok::devices
