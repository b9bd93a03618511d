#pragma once

#include <cstdint>
#include <span>

namespace ravlok::link {

// One 9-bit MDB word; bit 8 is the mode bit.
using Word = uint16_t;
constexpr Word kModeBit = 0x100;

constexpr uint8_t kAck = 0x00;
constexpr uint8_t kRet = 0xAA; // sent by the master only
constexpr uint8_t kNak = 0xFF;

constexpr uint8_t byteOf(Word w) {
    return static_cast<uint8_t>(w & 0xFF);
}
constexpr bool modeOf(Word w) {
    return (w & kModeBit) != 0;
}

// The low 8 bits of the sum of every byte before the CHK.
inline uint8_t checksum(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes)
        sum += b;
    return static_cast<uint8_t>(sum);
}

} // namespace ravlok::link
