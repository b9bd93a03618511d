/*
 * Turns raw SETUP, identification and tube replies into structs and converts credit bytes into
 * money. The parsers check only the minimum length; optional bytes that did not come keep their
 * zero defaults. Amounts stay whole credit units until unitsToMoney() divides them.
 */
#include "devices/ChangerSetup.h"

#include "devices/Bytes.h"

#include <cmath>

namespace ravlok::devices {

using namespace changerreply;

int ChangerSetup::units(int type) const {
    if (type < 0 || type > 15 || credit[type] == kToken)
        return 0;
    // A credit byte of 20 with scaling 5 is 100 units, which value() turns into 1.00 at 2
    // decimals.
    return credit[type] * scaling;
}

double ChangerSetup::unitsToMoney(long long u) const {
    return static_cast<double>(u) / std::pow(10.0, decimals);
}

double ChangerSetup::value(int type) const {
    return unitsToMoney(units(type));
}

uint32_t ChangerIdentity::featureBits() const {
    // The first byte is the highest, so bit 0 of the last byte becomes feature b0.
    return static_cast<uint32_t>(features[0]) << 24 | static_cast<uint32_t>(features[1]) << 16 |
           static_cast<uint32_t>(features[2]) << 8 | features[3];
}

std::optional<ChangerSetup> parseChangerSetup(std::span<const uint8_t> r) {
    if (r.size() < kSetupMin)
        return std::nullopt;
    ChangerSetup s;
    s.level = r[0];
    s.country = word(r, 1);
    s.scaling = r[3];
    s.decimals = r[4];
    s.routing = word(r, 5);
    // A 10-byte reply fills types 0 to 2; the rest stay 0, meaning unused. Bytes after the
    // sixteenth credit are ignored.
    for (size_t i = 0; i < 16 && kSetupMin + i < r.size(); ++i)
        s.credit[i] = r[kSetupMin + i];
    return s;
}

std::optional<ChangerIdentity> parseChangerIdentity(std::span<const uint8_t> r) {
    if (r.size() < kIdentityMin)
        return std::nullopt;
    ChangerIdentity id;
    id.manufacturer = fieldText(r.subspan(0, 3));
    id.serial = fieldText(r.subspan(3, 12));
    id.model = fieldText(r.subspan(15, 12));
    id.version = {r[27], r[28]};
    for (size_t i = 0; i < 4 && 29 + i < r.size(); ++i)
        id.features[i] = r[29 + i];
    return id;
}

std::optional<ChangerTubes> parseChangerTubes(std::span<const uint8_t> r) {
    if (r.size() < kTubeStatusMin)
        return std::nullopt;
    ChangerTubes out;
    out.full = word(r, 0);
    for (size_t i = 0; i < 16 && 2 + i < r.size(); ++i)
        out.count[i] = r[2 + i];
    return out;
}

} // namespace ravlok::devices
