#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

// Timing and reporting shared by the benchmark programs.
namespace bench {

// CPU time of the whole process (all threads), in microseconds.
inline double cpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Monotonic wall clock, in microseconds.
inline double wallMicros() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// One line per figure: what, the measured value, the goal and the ratio. A ratio above 1 misses
// the goal (every goal here is an upper bound).
inline bool report(const char* what, double value, double goal, const char* unit) {
    const double ratio = value / goal;
    std::printf("%-52s %10.3f %-3s goal %10.3f %-3s ratio %6.3f  %s\n", what, value, unit, goal,
                unit, ratio, ratio <= 1.0 ? "met" : "MISSED");
    std::fflush(stdout);
    return ratio <= 1.0;
}

// A line of context that is no figure.
inline void note(const char* text) {
    std::printf("  %s\n", text);
    std::fflush(stdout);
}

} // namespace bench
