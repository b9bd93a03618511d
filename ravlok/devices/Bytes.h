#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ravlok::devices {

// "0x0B", for texts that name a byte.
std::string hexByte(unsigned v);
// A big-endian 16-bit field.
uint16_t word(std::span<const uint8_t> b, size_t at);
// Device texts reach the windows as they are: each byte printable or '?'.
std::string printable(std::span<const uint8_t> bytes);
// A padded text field: printable characters up to the first NUL, without trailing blanks.
std::string fieldText(std::span<const uint8_t> bytes);
// Bit n set where flag n of an ABI record is non-zero.
uint16_t flagMask(const int32_t (&flags)[16]);
// Fills a fixed-size text field of an ABI record: the text, cut to fit, and NULs after it.
void copyText(std::span<char> to, const std::string& from);

} // namespace ravlok::devices
