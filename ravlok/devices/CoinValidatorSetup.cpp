#include "devices/CoinValidatorSetup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ravlok::devices {
namespace {

constexpr size_t kCashBox = 0;
constexpr size_t kEnables = 2;
constexpr size_t kCashBoxBits = 4;
constexpr size_t kSlots = 6;

// Printable characters up to the first NUL; trailing blanks are padding.
std::string text(std::span<const uint8_t> bytes) {
    std::string s;
    for (uint8_t b : bytes) {
        if (b == 0)
            break;
        s += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '?';
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

uint16_t word(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

void putWord(std::vector<uint8_t>& out, size_t at, unsigned v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}

template <size_t N> void copyText(char (&to)[N], const std::string& from) {
    std::memset(to, 0, N);
    std::memcpy(to, from.data(), std::min(N, from.size()));
}

} // namespace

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
    for (size_t i = 0; i < 16 && TevoSetup::kMinLength + i < r.size(); ++i)
        s.credit[i] = r[TevoSetup::kMinLength + i];
    return s;
}

std::optional<TevoIdentity> parseTevoIdentity(std::span<const uint8_t> r) {
    if (r.size() < TevoIdentity::kMinLength)
        return std::nullopt;
    constexpr size_t n = TevoIdentity::kTextLength;
    TevoIdentity id;
    id.manufacturer = text(r.subspan(0, 3));
    id.device = text(r.subspan(3, n));
    id.model = text(r.subspan(3 + n, n));
    id.version = {r[3 + 2 * n], r[4 + 2 * n]};
    for (size_t i = 0; i < 4 && TevoIdentity::kMinLength + i < r.size(); ++i)
        id.features[i] = r[TevoIdentity::kMinLength + i];
    return id;
}

TTevoInfo toTevoInfo(const TevoSetup& setup, const TevoIdentity& identity) {
    TTevoInfo out{};
    copyText(out.Serial, identity.device);
    copyText(out.Model, identity.model);
    out.VersionMajor = identity.version[0];
    out.VersionMinor = identity.version[1];
    std::copy(identity.features.begin(), identity.features.end(), out.Features);
    out.Country = setup.country;
    out.Decimals = setup.decimals;
    for (int t = 0; t < 16; ++t)
        out.CoinValue[t] = static_cast<float>(setup.value(t));
    out.Slots = setup.slots;
    out.Cashbox = setup.cashBox;
    return out;
}

std::span<const uint8_t> tevosettings::page(std::span<const uint8_t> image, size_t p) {
    const size_t from = std::min(image.size(), p * kPageSize);
    return image.subspan(from, std::min(kPageSize, image.size() - from));
}

TTevoCurrent decodeTevoSettings(std::span<const uint8_t, tevosettings::kLength> image) {
    TTevoCurrent out{};
    out.Cashbox = word(image, kCashBox);
    const uint16_t enables = word(image, kEnables);
    const uint16_t toCashBox = word(image, kCashBoxBits);
    for (size_t t = 0; t < 16; ++t) {
        out.Enable[t] = (enables >> t) & 1 ? -1 : 0;
        out.InCashbox[t] = (toCashBox >> t) & 1 ? -1 : 0;
        out.Slot[t] = word(image, kSlots + 2 * t);
    }
    return out;
}

std::optional<std::vector<uint8_t>> encodeTevoSettings(const TTevoCurrent& c, std::string& why) {
    auto fits = [](int32_t v) { return v >= 0 && v <= tevosettings::kMaxNumber; };
    if (!fits(c.Cashbox)) {
        why = "the cash box " + std::to_string(c.Cashbox) + " is not between 0 and 65535";
        return std::nullopt;
    }
    std::vector<uint8_t> image(tevosettings::kLength, 0);
    unsigned enables = 0;
    unsigned toCashBox = 0;
    for (size_t t = 0; t < 16; ++t) {
        if (!fits(c.Slot[t])) {
            why = "the slot " + std::to_string(c.Slot[t]) + " of coin type " + std::to_string(t) +
                  " is not between 0 and 65535";
            return std::nullopt;
        }
        enables |= (c.Enable[t] != 0 ? 1u : 0u) << t;
        toCashBox |= (c.InCashbox[t] != 0 ? 1u : 0u) << t;
        putWord(image, kSlots + 2 * t, static_cast<unsigned>(c.Slot[t]));
    }
    putWord(image, kCashBox, static_cast<unsigned>(c.Cashbox));
    putWord(image, kEnables, enables);
    putWord(image, kCashBoxBits, toCashBox);
    return image;
}

} // namespace ravlok::devices
