#pragma once

#include <cstdint>
#include <random>

namespace soak {

// The soak's one source of chance, seeded so that a run can be repeated.
class Dice {
public:
    explicit Dice(uint64_t seed) : m_rng(seed) {}

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

private:
    std::mt19937_64 m_rng;
};

} // namespace soak
