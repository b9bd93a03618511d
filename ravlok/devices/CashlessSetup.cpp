/*
 * Turns a cashless reader's set-up messages into values and builds the data bytes of the master's
 * set-up commands. The parsers check length and code before reading further and give nothing for a
 * message they cannot use, so a caller gets a whole result or none. The scale and decimals taken
 * from the configuration then drive both conversions between bus amounts and money. No state is
 * kept between calls.
 */
#include "devices/CashlessSetup.h"

#include "devices/Bytes.h"

#include <cstring>

namespace ravlok::devices {
namespace {

constexpr uint8_t kConfigCode = 0x01;
constexpr uint8_t kIdentityCode = 0x09;
constexpr uint16_t kUnknownAmount = 0xFFFF;

// This master's identification for EXPANSION REQUEST ID: manufacturer, serial, model, version.
constexpr const char* kMasterManufacturer = "VLT";
constexpr const char* kMasterSerial = "000000000001";
constexpr const char* kMasterModel = "MDB TESTER  ";
constexpr uint8_t kMasterVersion[2] = {0x01, 0x11};

// Adds exactly n bytes, cutting longer text and padding shorter text with spaces, so the fields
// after it keep their fixed positions.
void appendText(std::vector<uint8_t>& out, const char* t, size_t n) {
    const size_t len = std::strlen(t);
    for (size_t i = 0; i < n; ++i)
        out.push_back(i < len ? static_cast<uint8_t>(t[i]) : ' ');
}

long long power10(int n) {
    long long p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

} // namespace

Money ReaderConfig::money(uint32_t scaled) const {
    // Widened before multiplying, since a 32-bit amount times the scale can pass 32 bits.
    return Money::of(static_cast<long long>(scaled) * scale, decimals);
}

std::optional<uint16_t> ReaderConfig::scaled(Money amount) const {
    // These checks keep the unit below from being zero and the exponent of the power from going
    // negative.
    if (scale <= 0 || decimals < 0 || decimals > Money::kDecimals || amount < Money())
        return std::nullopt;
    // One scaled unit in micros: scale x 10^(6 - decimals).
    const long long unit = scale * power10(Money::kDecimals - decimals);
    // With scale 5 and 2 decimals a unit is 50,000 micros: 1.50 gives 30, while 1.52 leaves 20,000
    // over and gives nothing.
    if (amount.micros() % unit != 0)
        return std::nullopt;
    const long long p = amount.micros() / unit;
    // 65534 is the largest result that passes, so the cast below loses nothing.
    if (p >= kUnknownAmount)
        return std::nullopt;
    return static_cast<uint16_t>(p);
}

std::optional<ReaderConfig> parseReaderConfig(std::span<const uint8_t> m) {
    if (m.size() < ReaderConfig::kLength || m[0] != kConfigCode)
        return std::nullopt;
    ReaderConfig c;
    c.level = m[1];
    c.country = word(m, 2);
    c.scale = m[4];
    c.decimals = m[5];
    c.maxResponseSeconds = m[6];
    c.options = m[7];
    // A scale of 0 makes every amount 0 and no price expressible; more decimals than Money
    // keeps cannot be shown. Neither is a reader we can work with.
    if (c.level < 1 || c.scale == 0 || c.decimals > Money::kDecimals)
        return std::nullopt;
    return c;
}

std::optional<ReaderIdentity> parseReaderIdentity(std::span<const uint8_t> m) {
    if (m.size() < ReaderIdentity::kLength || m[0] != kIdentityCode)
        return std::nullopt;
    ReaderIdentity id;
    id.manufacturer = fieldText(m.subspan(1, 3));
    id.serial = fieldText(m.subspan(4, 12));
    id.model = fieldText(m.subspan(16, 12));
    id.version[0] = m[28];
    id.version[1] = m[29];
    // A message of 30 to 33 bytes is still accepted; hasOptions then stays false, which tells
    // absent option bits from bits that are all zero.
    if (m.size() >= ReaderIdentity::kWithOptions) {
        id.options = static_cast<uint32_t>(m[30]) << 24 | static_cast<uint32_t>(m[31]) << 16 |
                     static_cast<uint32_t>(m[32]) << 8 | m[33];
        id.hasOptions = true;
    }
    return id;
}

std::vector<uint8_t> setupConfigData(int masterLevel) {
    return {0x00, static_cast<uint8_t>(masterLevel), 0x00, 0x00, 0x00};
}

std::vector<uint8_t> setupPricesData(uint16_t maxPrice, uint16_t minPrice) {
    return {0x01, static_cast<uint8_t>(maxPrice >> 8), static_cast<uint8_t>(maxPrice),
            static_cast<uint8_t>(minPrice >> 8), static_cast<uint8_t>(minPrice)};
}

// One zero byte, 27 characters of text and two version bytes: 30 in all.
std::vector<uint8_t> requestIdData() {
    std::vector<uint8_t> d{0x00};
    appendText(d, kMasterManufacturer, 3);
    appendText(d, kMasterSerial, 12);
    appendText(d, kMasterModel, 12);
    d.push_back(kMasterVersion[0]);
    d.push_back(kMasterVersion[1]);
    return d;
}

std::vector<uint8_t> optionEnableData(uint32_t options) {
    return {0x04, static_cast<uint8_t>(options >> 24), static_cast<uint8_t>(options >> 16),
            static_cast<uint8_t>(options >> 8), static_cast<uint8_t>(options)};
}

} // namespace ravlok::devices
