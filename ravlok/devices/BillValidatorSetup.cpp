#include "devices/BillValidatorSetup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ravlok::devices {
namespace {

uint16_t word(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// Device texts reach the windows as they are: keep them printable.
std::string text(std::span<const uint8_t> b, size_t at, size_t n) {
    std::string out;
    for (size_t i = at; i < at + n; ++i)
        out += b[i] >= 0x20 && b[i] < 0x7F ? static_cast<char>(b[i]) : '?';
    return out;
}

void copyText(char* to, size_t size, const std::string& from) {
    std::memset(to, 0, size);
    std::memcpy(to, from.data(), std::min(size - 1, from.size()));
}

} // namespace

Money BillSetup::money(int type) const {
    if (type < 0 || type >= 16)
        return {};
    return Money::of(static_cast<long long>(credit[static_cast<size_t>(type)]) * scaling, decimals);
}

double BillSetup::value(int type) const {
    if (type < 0 || type >= 16)
        return 0;
    return credit[static_cast<size_t>(type)] * static_cast<double>(scaling) /
           std::pow(10.0, decimals);
}

std::optional<BillSetup> parseBillSetup(std::span<const uint8_t> reply) {
    if (reply.size() < BillSetup::kMinLength)
        return std::nullopt;
    BillSetup s;
    s.level = reply[0];
    s.country = word(reply, 1);
    s.scaling = word(reply, 3);
    s.decimals = reply[5];
    s.stackerCapacity = word(reply, 6);
    s.security = word(reply, 8);
    s.escrow = reply[10] != 0;
    for (size_t i = 0; i < 16 && 11 + i < reply.size(); ++i)
        s.credit[i] = reply[11 + i];
    return s;
}

std::optional<BillIdentity> parseBillIdentity(std::span<const uint8_t> reply) {
    if (reply.size() < BillIdentity::kMinLength)
        return std::nullopt;
    BillIdentity id;
    id.manufacturer = text(reply, 0, 3);
    id.serial = text(reply, 3, 12);
    id.model = text(reply, 15, 12);
    id.version[0] = reply[27];
    id.version[1] = reply[28];
    if (reply.size() >= BillIdentity::kWithFeatures)
        std::copy_n(reply.begin() + 29, 4, id.features);
    return id;
}

std::optional<BillStacker> parseBillStacker(std::span<const uint8_t> reply) {
    if (reply.size() < BillStacker::kLength)
        return std::nullopt;
    const uint16_t w = word(reply, 0);
    return BillStacker{w & 0x7FFF, (w & 0x8000) != 0};
}

TBLVInfo toInfoRecord(const BillSetup& setup, const BillIdentity& identity) {
    TBLVInfo r{};
    copyText(r.Serial, sizeof r.Serial, identity.serial);
    copyText(r.Model, sizeof r.Model, identity.model);
    r.VersionMajor = identity.version[0];
    r.VersionMinor = identity.version[1];
    std::copy_n(identity.features, 4, r.Features);
    r.Country = setup.country;
    r.Decimals = setup.decimals;
    r.HasEscrow = setup.escrow ? -1 : 0;
    r.StackerCapacity = setup.stackerCapacity;
    for (int i = 0; i < 16; ++i)
        r.BillValue[i] = static_cast<float>(setup.value(i));
    return r;
}

std::array<uint8_t, 4> billTypeBytes(uint16_t enable, uint16_t escrow) {
    return {static_cast<uint8_t>(enable >> 8), static_cast<uint8_t>(enable),
            static_cast<uint8_t>(escrow >> 8), static_cast<uint8_t>(escrow)};
}

uint16_t flagMask(const int32_t (&flags)[16]) {
    uint16_t mask = 0;
    for (int i = 0; i < 16; ++i)
        if (flags[i] != 0)
            mask = static_cast<uint16_t>(mask | 1u << i);
    return mask;
}

} // namespace ravlok::devices
