#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravlok::debugwin {

// A command typed by hand: bytes in hex, the address byte first, separated by spaces or commas
// or written together ("0F 02 05", "0f,02,05", "0F0205"). Without the CHK, which the link adds.
// None, with why set, for anything else or more than an MDB block holds.
std::optional<std::vector<uint8_t>> parseFrameText(const std::string& text, std::string& why);

} // namespace ravlok::debugwin
