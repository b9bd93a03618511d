#pragma once

#include "devices/Money.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ravlok::devices {

// What the coin validator's SETUP reply (79) says.
struct TevoSetup {
    static constexpr size_t kMinLength = 7; // the credit bytes may be left out

    int level = 0;
    uint16_t country = 0; // BCD as sent
    int scaling = 1;
    int decimals = 0;
    int slots = 0;                    // exits, numbered 1 to slots
    int cashBox = 0;                  // the slot that leads to the cash box, 0 = none
    std::array<uint8_t, 16> credit{}; // value / scaling; 0 = type not used

    // The money value of a coin type: credit x scaling / 10^decimals; 0 for unused types.
    double value(int type) const;
    Money money(int type) const;
};
std::optional<TevoSetup> parseTevoSetup(std::span<const uint8_t> reply);

// What IDENTIFICATION (7F 10) says.
struct TevoIdentity {
    static constexpr size_t kMinLength = 31; // the feature bytes may be left out
    static constexpr size_t kTextLength = 13;

    std::string manufacturer; // three letters
    std::string device;       // up to 13 characters
    std::string model;
    std::array<uint8_t, 2> version{};
    std::array<uint8_t, 4> features{};
};
std::optional<TevoIdentity> parseTevoIdentity(std::span<const uint8_t> reply);

// The settings record in the device: 38 bytes, moved in pages of 32 (READ SETTINGS 7F 12 page,
// WRITE SETTINGS 7F 13 page data). Every number is MSB first.
//   0-1  cash box: the slot that leads to it
//   2-3  enable bits, bit n = coin type n accepted
//   4-5  cash box bits, bit n = coin type n goes to the cash box
//   6-37 slot of coin types 0 to 15, two bytes each
namespace tevosettings {
constexpr size_t kLength = 38;
constexpr size_t kPageSize = 32;
constexpr size_t kPages = (kLength + kPageSize - 1) / kPageSize;
constexpr int kMaxNumber = 0xFFFF; // the cash box and the slots travel as 16 bits

// The bytes of page p of an image (the last page is shorter).
std::span<const uint8_t> page(std::span<const uint8_t> image, size_t p);
} // namespace tevosettings

} // namespace ravlok::devices
