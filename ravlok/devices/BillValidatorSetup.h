#pragma once

#include "devices/Money.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ravlok::devices {

// The bill validator's SETUP reply.
struct BillSetup {
    static constexpr size_t kMinLength = 11; // up to the escrow byte; missing credits count as 0

    int level = 0;
    uint16_t country = 0; // BCD, as sent
    uint16_t scaling = 0;
    int decimals = 0;
    int stackerCapacity = 0;
    uint16_t security = 0;
    bool escrow = false;
    std::array<uint8_t, 16> credit{};

    // A bill's value in currency units: credit x scaling factor / 10^decimals; 0 for an unused
    // type or a type outside 0-15.
    double value(int type) const;
    Money money(int type) const;
};

// The EXPANSION IDENTIFICATION reply (37 00: 29 bytes; 37 02: 33 with the feature bytes).
struct BillIdentity {
    static constexpr size_t kMinLength = 29;
    static constexpr size_t kWithFeatures = 33;

    std::string manufacturer; // three characters
    std::string serial;       // twelve
    std::string model;        // twelve
    uint8_t version[2] = {};  // BCD
    uint8_t features[4] = {};
};

// The STACKER reply: bit 15 full, bits 14..0 the number of bills.
struct BillStacker {
    static constexpr size_t kLength = 2;
    int count = 0;
    bool full = false;
};

std::optional<BillSetup> parseBillSetup(std::span<const uint8_t> reply);
std::optional<BillIdentity> parseBillIdentity(std::span<const uint8_t> reply);
std::optional<BillStacker> parseBillStacker(std::span<const uint8_t> reply);

// The 4 data bytes of BILL TYPE: enable bits, then escrow bits, bit n = type n, high byte first.
std::array<uint8_t, 4> billTypeBytes(uint16_t enable, uint16_t escrow);

} // namespace ravlok::devices
