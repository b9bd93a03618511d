/*
 * Judges the setup data a device reports and explains each wrong field in words. setupFacts brings
 * the reply of any device into one common SetupFacts, and the functions in kRules each judge one
 * field of it, so they need not know the layout of the reply. wordsFor supplies the device's name,
 * byte positions and limits for the texts. The rules share no state and do not depend on each
 * other's verdicts, so one reply can fail several of them.
 */
#include "checker/SetupRules.h"

#include "devices/BillValidatorSetup.h"
#include "devices/ChangerSetup.h"
#include "devices/CoinValidatorSetup.h"

#include <cstdio>

namespace velt::mdbcheck {

using namespace ravlok::devices;

namespace {

constexpr int kMostDecimals = 4; // ISO 4217 has no currency with more minor digits

// The device in a sentence, and the field names its SETUP reply uses.
struct Words {
    // The byte names go only into the explanations. They must agree with the offsets at which the
    // fields are read, or the text sends the reader of the report to the wrong byte.
    const char* device;
    const char* levelByte;
    const char* countryBytes;
    const char* scaleBytes;
    const char* decimalsByte;
    const char* levels; // the levels MDB defines for it
    int lowLevel;
    int highLevel;
    long largestCredit; // the largest credit one of its fields can carry
};

// The reader's fields start at Z2, because its Z1 is the 01 that setupFacts tests for. The bill
// validator's scale factor takes two bytes, which moves its decimals to Z6.
Words wordsFor(Device d) {
    switch (d) {
    case Device::BillValidator:
        return {"bill validator", "Z1", "Z2-Z3", "Z4-Z5", "Z6", "1 and 2", 1, 2, 255};
    case Device::CoinValidator:
        return {"coin validator", "Z1", "Z2-Z3", "Z4", "Z5", "1 (our own command set)", 1, 1, 255};
    case Device::Reader:
    case Device::Reader2:
        return {"reader", "Z2", "Z3-Z4", "Z5", "Z6", "1, 2 and 3", 1, 3, 65535};
    case Device::Changer:
        break;
    }
    // The changer's row stands after the switch, so that the function returns a value on every
    // path.
    return {"changer", "Z1", "Z2-Z3", "Z4", "Z5", "2 and 3 (1 is obsolete)", 2, 3, 255};
}

// BCD printed as hex reads as its decimal digits: 0x1978 gives "1978".
std::string hex4(uint16_t v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return buf;
}

// Looks at each group of four bits, lowest first. 0x1978 passes. The number 1978 sent in binary is
// 0x07BA and fails at its last digit, A.
bool isBcd(uint16_t v) {
    for (int shift = 0; shift < 16; shift += 4)
        if (((v >> shift) & 0xF) > 9)
            return false;
    return true;
}

// An amount in units with decimals, as text: 1275 with 7 decimals is 0.0001275.
std::string amount(long units, int decimals) {
    std::string digits = std::to_string(units);
    if (decimals <= 0)
        return digits;
    // Pads with zeros until one digit is left before the point. For 1275 with 7 decimals, four
    // zeros give "00001275", and the point then goes in at position 1.
    if (static_cast<int>(digits.size()) <= decimals)
        digits.insert(0, static_cast<size_t>(decimals + 1) - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
    return digits;
}

// The verdict starts as a pass with the seen value filled in, so a failure only adds the
// explanation. The other rules are built the same way.
FieldVerdict level(const SetupFacts& f) {
    const Words w = wordsFor(f.device);
    FieldVerdict v{true, "level " + std::to_string(f.level), ""};
    // Both ends are included. A changer passes with 2 or 3, a coin validator only with 1.
    if (f.level >= w.lowLevel && f.level <= w.highLevel)
        return v;
    v.ok = false;
    v.explanation =
        std::string("The ") + w.device + " says feature level " + std::to_string(f.level) +
        " (byte " + w.levelByte + "), but MDB defines levels " + w.levels + " for it. A " +
        "controller picks the commands it may send by this level: with one it does not know it " +
        "refuses the device or falls back to the lowest level and never uses what the device " +
        "offers beyond it. Send the level whose commands the firmware really answers.";
    return v;
}

FieldVerdict scale(const SetupFacts& f) {
    const Words w = wordsFor(f.device);
    FieldVerdict v{true, "scale factor " + std::to_string(f.scale), ""};
    // Zero is the only value refused, because any other factor still gives amounts that differ
    // from nothing.
    if (f.scale != 0)
        return v;
    v.ok = false;
    v.explanation =
        std::string("The ") + w.device + " says scale factor 0 (byte " + w.scaleBytes +
        "). Every amount on the bus is multiplied by it, so a controller computes 0.00 for " +
        "every coin, bill or price: it credits nothing, or calls the device faulty and resets " +
        "it again and again. Set it to the smallest step of the amounts in the currency's " +
        "smallest unit, for example 5 for coins from 0.05 with 2 decimal places.";
    return v;
}

FieldVerdict decimals(const SetupFacts& f) {
    const Words w = wordsFor(f.device);
    FieldVerdict v{true, std::to_string(f.decimals) + " decimal places", ""};
    if (f.decimals <= kMostDecimals)
        return v;
    v.ok = false;
    // A scale factor of 0 counts as 1 here, otherwise the example amount would be 0 and hide what
    // the decimals do. With scale 5 and 7 decimals a changer gets 255 x 5 = 1275, shown as
    // 0.0001275.
    const long largest = w.largestCredit * std::max(f.scale, 1);
    v.explanation =
        std::string("The ") + w.device + " says " + std::to_string(f.decimals) +
        " decimal places (byte " + w.decimalsByte + "). No currency has more than " +
        std::to_string(kMostDecimals) + " (ISO 4217); with " + std::to_string(f.decimals) +
        ", the largest amount the device can express, " + std::to_string(w.largestCredit) + " x " +
        std::to_string(std::max(f.scale, 1)) + ", is " + amount(largest, f.decimals) +
        ", so no real price fits in the range: a controller shows 0.00 everywhere and cannot " +
        "sell or give change. Send the currency's own decimal places: 2 for EUR or USD, 0 " +
        "for JPY.";
    return v;
}

FieldVerdict country(const SetupFacts& f) {
    const Words w = wordsFor(f.device);
    const bool reader = f.device == Device::Reader || f.device == Device::Reader2;
    FieldVerdict v{true, "country code " + hex4(f.country), ""};
    // FFFF must be handled before the BCD test, since F is no decimal digit and the code would be
    // explained as bad BCD instead of as "unknown". For the other devices it does go on to that
    // test and fails there.
    if (reader && f.country == 0xFFFF) {
        if (f.level < 3)
            return v; // unknown, which a reader below level 3 may say
        v.ok = false;
        v.explanation = "The reader says country code FFFF (bytes " + std::string(w.countryBytes) +
                        "), \"unknown\", but a level 3 reader must name its currency. A " +
                        "controller that checks currencies ends every session it cannot place. " +
                        "Send the ISO 4217 number in BCD with a leading 1: 1978 for EUR, 1840 " +
                        "for USD.";
        return v;
    }
    if (isBcd(f.country))
        return v;
    v.ok = false;
    v.explanation =
        std::string("The ") + w.device + " says country code " + hex4(f.country) + " (bytes " +
        w.countryBytes + "), which is not BCD: MDB sends four decimal digits, a leading 1 and " +
        "the ISO 4217 number (1978 for EUR, 1840 for USD) or a leading 0 and the telephone " +
        "country code. A controller that checks the currency refuses the device; one that " +
        "does not shows amounts in a currency nobody has. Send the currency's number as BCD, " +
        "one decimal digit per four bits.";
    return v;
}

// Each entry ties the step name and the rule text to its function. The order of the entries is the
// order in which setupRules hands them out.
const std::vector<SetupRule> kRules = {
    {"setup data: feature level", "MDB SETUP reply, feature level", level},
    {"setup data: scale factor", "MDB SETUP reply, scale factor and money", scale},
    {"setup data: decimal places", "MDB SETUP reply, decimal places and money", decimals},
    {"setup data: country code", "MDB SETUP reply, country and currency code (BCD)", country},
};

} // namespace

std::optional<SetupFacts> setupFacts(Device device, const std::vector<uint8_t>& reply) {
    SetupFacts f;
    // Set before the reply is read, because the rules choose their words and limits by it.
    f.device = device;
    switch (device) {
    case Device::Changer:
        // A reply that the parser does not accept leaves the optional empty and falls through to
        // the nullopt at the end. The same holds for the two validators.
        if (auto s = parseChangerSetup(reply)) {
            f.level = s->level;
            f.country = s->country;
            f.scale = s->scaling;
            f.decimals = s->decimals;
            return f;
        }
        break;
    case Device::BillValidator:
        if (auto s = parseBillSetup(reply)) {
            f.level = s->level;
            f.country = s->country;
            f.scale = s->scaling;
            f.decimals = s->decimals;
            return f;
        }
        break;
    case Device::CoinValidator:
        if (auto s = parseTevoSetup(reply)) {
            f.level = s->level;
            f.country = s->country;
            f.scale = s->scaling;
            f.decimals = s->decimals;
            return f;
        }
        break;
    case Device::Reader:
    case Device::Reader2:
        // READER CONFIG DATA read here as sent: the library's parser refuses what makes no
        // money (scale 0), which is exactly what this check must see.
        if (reply.size() >= 6 && reply[0] == 0x01) {
            // The size test above covers the highest index used here, 5. A reply of 01 03 19 78 05
            // 02 gives level 3, country 1978, scale 5 and 2 decimals.
            f.level = reply[1];
            // The shift and the or are done in int, so the high byte is not lost, and the cast
            // brings the result back to 16 bits.
            f.country = static_cast<uint16_t>(reply[2] << 8 | reply[3]);
            f.scale = reply[4];
            f.decimals = reply[5];
            return f;
        }
        break;
    }
    return std::nullopt;
}

// Hands out a reference to the one table, which lives as long as the program.
const std::vector<SetupRule>& setupRules() {
    return kRules;
}

} // namespace velt::mdbcheck
