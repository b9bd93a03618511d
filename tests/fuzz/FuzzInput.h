#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// Reads a fuzzer's bytes front to back; once they run out every read gives zeros or nothing, so
// a harness never has to check the length itself.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_bytes(data, size) {}

    bool empty() const { return m_pos >= m_bytes.size(); }
    uint8_t byte() { return empty() ? 0 : m_bytes[m_pos++]; }
    // Up to n bytes.
    std::span<const uint8_t> take(size_t n) {
        const size_t k = std::min(n, m_bytes.size() - std::min(m_pos, m_bytes.size()));
        const std::span<const uint8_t> out = m_bytes.subspan(m_pos, k);
        m_pos += k;
        return out;
    }
    std::span<const uint8_t> rest() { return take(m_bytes.size()); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos = 0;
};

// Stops a harness the way a failed assertion stops a test: the fuzzer and the replay both see a
// crash with the message.
[[noreturn]] void fuzzFailure(const char* what, const char* file, int line);
#define FUZZ_CHECK(cond)                                                                           \
    do {                                                                                           \
        if (!(cond))                                                                               \
            fuzzFailure(#cond, __FILE__, __LINE__);                                                \
    } while (false)
