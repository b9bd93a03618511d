#pragma once

#include "Ravlok32.h"
#include "devices/CoinValidatorSetup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravlok::devices {

// The records the coin validator window reads, filled from what the validator said, and its
// settings record to and from the image the validator keeps.

// The identity and setup as the window's info record holds them.
TTevoInfo toTevoInfo(const TevoSetup& setup, const TevoIdentity& identity);

// The record as the device holds it; flags come out as -1 or 0.
TTevoCurrent decodeTevoSettings(std::span<const uint8_t, tevosettings::kLength> image);
// The image for a record; any non-zero flag counts as set. Empty when a slot or the cash box lies
// outside 0-65535, with what in why.
std::optional<std::vector<uint8_t>> encodeTevoSettings(const TTevoCurrent& current,
                                                       std::string& why);

// A poll record with the given status and nothing else.
TTevoPoll emptyTevoRecord(uint32_t status);

} // namespace ravlok::devices
