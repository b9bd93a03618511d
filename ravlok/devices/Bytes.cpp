/*
 * Stateless helpers that read big-endian fields and text from device bytes and fill the flags and
 * text fields of ABI records.
 */
#include "devices/Bytes.h"

#include <algorithm>
#include <cstdio>

namespace ravlok::devices {

std::string hexByte(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

// The caller must make sure that at + 1 is inside b; nothing is checked here. Bytes 01 2C give
// 300.
uint16_t word(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

std::string printable(std::span<const uint8_t> bytes) {
    std::string out;
    for (uint8_t b : bytes)
        out += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
    return out;
}

std::string fieldText(std::span<const uint8_t> bytes) {
    // Cut at the NUL before printable(), which would turn it and any padding after it into '?'.
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    std::string s = printable(bytes.first(static_cast<size_t>(end - bytes.begin())));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

uint16_t flagMask(const int32_t (&flags)[16]) {
    uint16_t mask = 0;
    for (int i = 0; i < 16; ++i)
        if (flags[i] != 0)
            mask = static_cast<uint16_t>(mask | 1u << i);
    return mask;
}

void copyText(std::span<char> to, const std::string& from) {
    // Clears the whole field first, so a shorter text leaves no old characters behind it.
    std::fill(to.begin(), to.end(), '\0');
    std::copy_n(from.begin(), std::min(to.size(), from.size()), to.begin());
}

} // namespace ravlok::devices
