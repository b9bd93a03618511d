#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace soak {

// The longest time each exported operation took in a run: a figure to set beside the bound the
// library states, not a check.
class CallTimes {
public:
    template <class Call> int time(const char* name, Call&& call) {
        const auto start = std::chrono::steady_clock::now();
        const int r = call();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        Entry& e = m_calls[name];
        ++e.calls;
        e.longestMs = std::max(e.longestMs, took.count());
        return r;
    }

    void print() const {
        for (const auto& [name, e] : m_calls)
            std::printf("  %-18s %8ld calls, longest %8.1f ms\n", name.c_str(), e.calls,
                        e.longestMs);
    }

private:
    struct Entry {
        long calls = 0;
        double longestMs = 0;
    };
    std::map<std::string, Entry> m_calls;
};

} // namespace soak
