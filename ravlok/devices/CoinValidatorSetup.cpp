/*
 * Turns the raw SETUP and IDENTIFICATION replies into structs, works out coin values from them and
 * cuts the settings image into pages. The parsers return nothing for a reply below the minimum
 * length and leave missing optional bytes at zero.
 */
#include "devices/CoinValidatorSetup.h"

#include "devices/Bytes.h"

#include <algorithm>
#include <cmath>

namespace ravlok::devices {

// A credit of 10 with scaling 5 and 2 decimals is 50 hundredths, or 0.50. The product stays an
// integer here, while value() divides in floating point.
Money TevoSetup::money(int type) const {
    if (type < 0 || type > 15)
        return {};
    return Money::of(static_cast<long long>(credit[static_cast<size_t>(type)]) * scaling, decimals);
}

double TevoSetup::value(int type) const {
    if (type < 0 || type > 15)
        return 0;
    return credit[static_cast<size_t>(type)] * scaling / std::pow(10.0, decimals);
}

std::optional<TevoSetup> parseTevoSetup(std::span<const uint8_t> r) {
    if (r.size() < TevoSetup::kMinLength)
        return std::nullopt;
    TevoSetup s;
    s.level = r[0];
    s.country = word(r, 1);
    s.scaling = r[3];
    s.decimals = r[4];
    s.slots = r[5];
    s.cashBox = r[6];
    // A 7-byte reply leaves every credit at 0; bytes after the sixteenth credit are ignored.
    for (size_t i = 0; i < 16 && TevoSetup::kMinLength + i < r.size(); ++i)
        s.credit[i] = r[TevoSetup::kMinLength + i];
    return s;
}

std::optional<TevoIdentity> parseTevoIdentity(std::span<const uint8_t> r) {
    if (r.size() < TevoIdentity::kMinLength)
        return std::nullopt;
    constexpr size_t n = TevoIdentity::kTextLength;
    TevoIdentity id;
    id.manufacturer = fieldText(r.subspan(0, 3));
    id.device = fieldText(r.subspan(3, n));
    id.model = fieldText(r.subspan(3 + n, n));
    id.version = {r[3 + 2 * n], r[4 + 2 * n]};
    for (size_t i = 0; i < 4 && TevoIdentity::kMinLength + i < r.size(); ++i)
        id.features[i] = r[TevoIdentity::kMinLength + i];
    return id;
}

// For the 38-byte image, page 1 starts at 32 and has 6 bytes. A page past the end is empty,
// because from is held at the image's size.
std::span<const uint8_t> tevosettings::page(std::span<const uint8_t> image, size_t p) {
    const size_t from = std::min(image.size(), p * kPageSize);
    return image.subspan(from, std::min(kPageSize, image.size() - from));
}

} // namespace ravlok::devices
