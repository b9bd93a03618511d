#pragma once

#include "devices/Money.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ravlok::devices {

// What the changer's SETUP reply says.
struct ChangerSetup {
    int level = 0;
    uint16_t country = 0; // BCD as sent
    int scaling = 1;
    int decimals = 0;
    uint16_t routing = 0;             // bit n: type n has a tube
    std::array<uint8_t, 16> credit{}; // value / scaling; 0 unused, 0xFF a vend token

    static constexpr uint8_t kToken = 0xFF;
    // Credit units of a coin type (0 for unused types and tokens).
    int units(int type) const;
    // The money value: units x scaling / 10^decimals.
    double value(int type) const;
    Money money(int type) const { return Money::of(units(type), decimals); }
    double unitsToMoney(long long units) const;
    bool hasTube(int type) const { return (routing >> type) & 1; }
};

// What EXPANSION IDENTIFICATION says (level 3 changers only).
struct ChangerIdentity {
    std::string manufacturer; // three letters
    std::string serial;
    std::string model;
    std::array<uint8_t, 2> version{};  // BCD
    std::array<uint8_t, 4> features{}; // MSB first as sent
    uint32_t featureBits() const;
};

// What TUBE STATUS says.
struct ChangerTubes {
    std::array<int, 16> count{};
    uint16_t full = 0;
};

// Reply lengths MDB allows; a reply of another length belongs to another command.
namespace changerreply {
constexpr size_t kSetupMin = 7; // the credit bytes may be left out
constexpr size_t kSetupMax = 23;
constexpr size_t kIdentityMin = 29; // the feature bytes may be left out
constexpr size_t kIdentityMax = 33;
constexpr size_t kTubeStatusMin = 2;
constexpr size_t kTubeStatusMax = 18;
} // namespace changerreply

// Each empty for a reply shorter than its minimum.
std::optional<ChangerSetup> parseChangerSetup(std::span<const uint8_t> reply);
std::optional<ChangerIdentity> parseChangerIdentity(std::span<const uint8_t> reply);
std::optional<ChangerTubes> parseChangerTubes(std::span<const uint8_t> reply);

} // namespace ravlok::devices
