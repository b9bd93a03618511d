/*
 * Decodes the bill validator's SETUP, IDENTIFICATION and STACKER replies and builds the data bytes
 * of BILL TYPE. Each parser checks the length before it reads a fixed offset and returns nullopt
 * for a short reply, so a caller may dereference the result only after that length is assured. The
 * parsed setup then turns a bill type into an amount.
 */
#include "devices/BillValidatorSetup.h"

#include "devices/Bytes.h"

#include <algorithm>
#include <cmath>

namespace ravlok::devices {
Money BillSetup::money(int type) const {
    // Events without a bill carry type -1 and still come through here; they get a default Money.
    if (type < 0 || type >= 16)
        return {};
    return Money::of(static_cast<long long>(credit[static_cast<size_t>(type)]) * scaling, decimals);
}

double BillSetup::value(int type) const {
    if (type < 0 || type >= 16)
        return 0;
    // Credit 5, scaling 100 and 2 decimals give 5 * 100 / 100 = 5.0.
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
    // A reply of 13 bytes fills types 0 and 1 and leaves the rest at 0; bytes past type 15 are
    // ignored.
    for (size_t i = 0; i < 16 && 11 + i < reply.size(); ++i)
        s.credit[i] = reply[11 + i];
    return s;
}

std::optional<BillIdentity> parseBillIdentity(std::span<const uint8_t> reply) {
    if (reply.size() < BillIdentity::kMinLength)
        return std::nullopt;
    BillIdentity id;
    id.manufacturer = printable(reply.subspan(0, 3));
    id.serial = printable(reply.subspan(3, 12));
    id.model = printable(reply.subspan(15, 12));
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
    // 0x8005 means full with 5 bills.
    return BillStacker{w & 0x7FFF, (w & 0x8000) != 0};
}

std::array<uint8_t, 4> billTypeBytes(uint16_t enable, uint16_t escrow) {
    return {static_cast<uint8_t>(enable >> 8), static_cast<uint8_t>(enable),
            static_cast<uint8_t>(escrow >> 8), static_cast<uint8_t>(escrow)};
}

} // namespace ravlok::devices
