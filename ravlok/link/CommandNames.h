#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ravlok::link {

// "changer POLL", "bill validator ESCROW", "changer EXPANSION IDENTIFICATION": the name of a
// request (address byte first, then the data) for the trace and for error texts.
std::string commandName(std::span<const uint8_t> request);

// Whether a request moves money: changer DISPENSE and EXPANSION PAYOUT, bill validator ESCROW.
bool movesMoney(std::span<const uint8_t> request);

// Whether the address byte is a POLL of its device (offset 3, or 2 for a cashless reader).
bool isPoll(uint8_t addressByte);

// "changer", "bill validator", "coin validator", "device 0x10".
std::string deviceName(uint8_t addressByte);

} // namespace ravlok::link
