/*
 * Translates between the validator's own data and the records the window reads. Setup and identity
 * go one way into the info record, while the settings go both ways between TTevoCurrent and a
 * fixed 38-byte image. Decoding and encoding share the offsets below, so a change to one of them
 * moves a field for reading and writing alike. Nothing here talks to the device or keeps state.
 */
#include "devices/CoinValidatorRecords.h"

#include "devices/Bytes.h"

#include <algorithm>

namespace ravlok::devices {
namespace {

// Where the settings image keeps its fields.
constexpr size_t kCashBox = 0;
constexpr size_t kEnables = 2;
constexpr size_t kCashBoxBits = 4;
constexpr size_t kSlots = 6;

// Writes the low 16 bits, high byte first: 0x0123 becomes 01 23. Higher bits are dropped, so
// callers check the range beforehand.
void putWord(std::vector<uint8_t>& out, size_t at, unsigned v) {
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}

} // namespace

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

// Bit t of each mask belongs to coin type t: enables of 0x0005 give -1 for types 0 and 2 and 0 for
// the rest. The slot of type 3 comes from bytes 12 and 13 (6 + 2 * 3).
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
        // Checked before the cast to unsigned, where -1 would otherwise be stored as slot 65535.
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

TTevoPoll emptyTevoRecord(uint32_t status) {
    return TTevoPoll{status, -1, -1, 0, 0, 0};
}

} // namespace ravlok::devices
