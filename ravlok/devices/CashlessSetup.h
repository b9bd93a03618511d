#pragma once

#include "devices/Money.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ravlok::devices {

// READER CONFIG DATA (code 01, 8 bytes with the code).
struct ReaderConfig {
    static constexpr size_t kLength = 8;
    // Config option bits (Z8).
    static constexpr uint8_t kRefunds = 0x01;
    static constexpr uint8_t kMultivend = 0x02;
    static constexpr uint8_t kDisplay = 0x04;
    static constexpr uint8_t kCashSale = 0x08;

    int level = 1;
    uint16_t country = 0xFFFF; // BCD, as sent
    int scale = 1;             // every amount on the bus is a multiple of it
    int decimals = 0;
    int maxResponseSeconds = 0;
    uint8_t options = 0;

    // A bus amount in money: P x scale / 10^decimals.
    Money money(uint32_t scaled) const;
    // A price in scaled units, when it is a whole number of them and fits 16 bits below the
    // "unknown" value FFFF; otherwise nothing (never rounded).
    std::optional<uint16_t> scaled(Money amount) const;
};

// PERIPHERAL ID (code 09: 30 bytes, 34 with the level 3 option bits).
struct ReaderIdentity {
    static constexpr size_t kLength = 30;
    static constexpr size_t kWithOptions = 34;

    std::string manufacturer; // three characters
    std::string serial;       // twelve
    std::string model;        // twelve
    uint8_t version[2] = {};  // BCD
    uint32_t options = 0;     // level 3 option bits offered, bit 0 = file transport
    bool hasOptions = false;
};

std::optional<ReaderConfig> parseReaderConfig(std::span<const uint8_t> message);
std::optional<ReaderIdentity> parseReaderIdentity(std::span<const uint8_t> message);

// The data bytes (after the address byte) of the master's set-up commands.
// SETUP config data: our level, and no display offered to the reader.
std::vector<uint8_t> setupConfigData(int masterLevel);
// SETUP max/min prices, 16-bit form; FFFF / 0000 when the range is not known.
std::vector<uint8_t> setupPricesData(uint16_t maxPrice, uint16_t minPrice);
// EXPANSION REQUEST ID with this master's own identification.
std::vector<uint8_t> requestIdData();
// EXPANSION OPTION ENABLE with the option bits, bit 31 first.
std::vector<uint8_t> optionEnableData(uint32_t options);

} // namespace ravlok::devices
