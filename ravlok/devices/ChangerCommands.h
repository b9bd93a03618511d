#pragma once

#include <cstdint>

// The changer's command offsets from 0x08 and its EXPANSION sub-commands.
namespace ravlok::devices::changercmd {

constexpr uint8_t kSetup = 1;
constexpr uint8_t kTubeStatus = 2;
constexpr uint8_t kCoinType = 4;
constexpr uint8_t kDispense = 5;
constexpr uint8_t kExpansion = 7;

constexpr uint8_t kIdentification = 0x00;
constexpr uint8_t kFeatureEnable = 0x01;
constexpr uint8_t kPayout = 0x02;
constexpr uint8_t kPayoutStatus = 0x03;
constexpr uint8_t kPayoutValuePoll = 0x04;

} // namespace ravlok::devices::changercmd
