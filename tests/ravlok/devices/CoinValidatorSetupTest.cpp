// The coin validator's SETUP and IDENTIFICATION replies, the info record made of them, and the
// settings record in its paged wire form.
#include "devices/CoinValidatorSetup.h"
#include "devices/CoinValidatorRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace ravlok::devices;

namespace {

// Takes int so that rows can mix hex and decimal without casts. A value above 255 would silently
// lose its high bits.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

// The reply is seven fixed bytes (level, two for the country, scaling, decimals, slots, cash box)
// followed by up to sixteen credits, one per coin type. The country digits are kept as sent, 0x19
// 0x78 giving 0x1978.
TEST(CoinValidatorSetup, SetupReplyAndCoinValues) {
    const auto full =
        bytes({0x01, 0x19, 0x78, 5, 2, 8, 7, 1, 2, 4, 10, 20, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
    const auto s = parseTevoSetup(full);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->level, 1);
    EXPECT_EQ(s->country, 0x1978);
    EXPECT_EQ(s->slots, 8);
    EXPECT_EQ(s->cashBox, 7);

    struct Case {
        int type;
        double value;
    };
    // A value is credit x scaling, shifted by the decimals: type 5 is 40 x 5 = 200, or 2.00 with
    // two decimals, and type 15 is 255 x 5 = 1275, or 12.75. Types outside 0 to 15 must give 0.0
    // instead of reading past the credits.
    const Case values[] = {{0, 0.05},   {2, 0.20}, {5, 2.00}, {6, 0.0},
                           {15, 12.75}, {-1, 0.0}, {16, 0.0}};
    for (const Case& c : values)
        EXPECT_DOUBLE_EQ(s->value(c.type), c.value) << "type " << c.type;

    // Credits left out count as unused; shorter than the fixed part is no SETUP at all.
    const auto bare = parseTevoSetup(bytes({0x01, 0x00, 0x49, 1, 0, 4, 4, 3}));
    ASSERT_TRUE(bare);
    EXPECT_DOUBLE_EQ(bare->value(0), 3.0); // no decimals: 3 x 1
    EXPECT_DOUBLE_EQ(bare->value(1), 0.0);
    EXPECT_FALSE(parseTevoSetup(bytes({0x01, 0x19, 0x78, 5, 2, 8})));
}

// Builds an IDENTIFICATION reply: 3 manufacturer letters, two texts of 13 bytes, 2 version bytes
// and the feature bytes, so 35 bytes by default and 31 without features.
std::vector<uint8_t> identity(const char* device, size_t featureBytes = 4) {
    std::vector<uint8_t> r = {'A', 'B', 'C'};
    // Pads with NUL up to 13 bytes and drops anything longer, which keeps the later fields at
    // fixed offsets.
    const auto text = [&r](const char* t) {
        for (size_t i = 0; i < 13; ++i)
            r.push_back(i < std::strlen(t) ? static_cast<uint8_t>(t[i]) : 0);
    };
    text(device);
    text("MODEL");
    r.push_back(0x12);
    r.push_back(0x34);
    for (size_t i = 0; i < featureBytes; ++i)
        r.push_back(static_cast<uint8_t>(0xA0 + i));
    return r;
}

TEST(CoinValidatorSetup, IdentificationTexts) {
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
        std::string device;
    };
    auto nulInside = identity("84");
    // The device text starts at offset 3. Its characters take places 0 and 1 and the NUL place 2,
    // so this writes to place 3.
    nulInside[3 + 3] = 'X'; // after the NUL: ignored
    // The hex escape ends before Z because Z is not a hex digit; a letter from A to F there would
    // become part of the escape.
    auto control = identity("8\x01Z");
    const Case cases[] = {
        {"13 characters, no NUL", identity("8450100012345"), "8450100012345"},
        {"short, NUL-padded", identity("84"), "84"},
        {"bytes after the NUL", nulInside, "84"},
        {"trailing blanks", identity("8 AB   "), "8 AB"},
        {"control character", control, "8?Z"},
        {"empty", identity(""), ""},
    };
    for (const Case& c : cases) {
        const auto id = parseTevoIdentity(c.reply);
        ASSERT_TRUE(id) << c.name;
        EXPECT_EQ(id->device, c.device) << c.name;
        EXPECT_EQ(id->manufacturer, "ABC") << c.name;
        EXPECT_EQ(id->model, "MODEL") << c.name;
    }

    const auto withFeatures = parseTevoIdentity(identity("8"));
    EXPECT_EQ(withFeatures->version, (std::array<uint8_t, 2>{0x12, 0x34}));
    EXPECT_EQ(withFeatures->features, (std::array<uint8_t, 4>{0xA0, 0xA1, 0xA2, 0xA3}));
    // Features may be missing and then read as zeros, but the 31 bytes before them may not: one
    // byte less cuts the version and the whole reply is refused.
    const auto without = parseTevoIdentity(identity("8", 0));
    ASSERT_TRUE(without);
    EXPECT_EQ(without->features, (std::array<uint8_t, 4>{}));
    auto cut = identity("8", 0);
    cut.pop_back();
    EXPECT_FALSE(parseTevoIdentity(cut));
}

TEST(CoinValidatorSetup, InfoRecordKeepsThirteenCharactersAndLeavesTheRestZero) {
    TevoSetup setup = *parseTevoSetup(
        bytes({0x01, 0x19, 0x78, 5, 2, 8, 7, 1, 2, 4, 10, 20, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    TevoIdentity id = *parseTevoIdentity(identity("8450100012345"));
    id.model = "ABCDEFGHIJKLMNOP"; // longer than the field: cut at 13
    const TTevoInfo info = toTevoInfo(setup, id);
    // The length is given because 13 characters fill the text, so the comparison must not depend
    // on a NUL behind them.
    EXPECT_EQ(std::string(info.Serial, 13), "8450100012345");
    EXPECT_EQ(std::string(info.Model, 13), "ABCDEFGHIJKLM");
    EXPECT_EQ(info.VersionMajor, 0x12);
    EXPECT_EQ(info.VersionMinor, 0x34);
    EXPECT_EQ(info.Features[3], 0xA3);
    EXPECT_EQ(info.Country, 0x1978);
    EXPECT_EQ(info.Decimals, 2);
    // Type 4 has credit 20, and 20 x 5 with two decimals is 1.00.
    EXPECT_FLOAT_EQ(info.CoinValue[4], 1.0f);
    EXPECT_EQ(info.CoinValue[6], 0.0f);
    EXPECT_EQ(info.Slots, 8);
    EXPECT_EQ(info.Cashbox, 7);
    for (uint8_t b : info.Reserved)
        ASSERT_EQ(b, 0);
}

// Values picked to expose encoding mistakes. Slot 15 has two different bytes, which shows their
// order, and INT32_MIN has nothing but its top bit set, so a check of the low bits alone would
// take it for no.
TTevoCurrent sampleSettings() {
    TTevoCurrent c{};
    c.Cashbox = 8;
    for (int t = 0; t < 16; ++t)
        c.Slot[t] = t + 1;
    c.Slot[15] = 0x1234;
    c.Enable[0] = -1;
    c.Enable[9] = 1; // any non-zero value is yes
    c.Enable[15] = INT32_MIN;
    c.InCashbox[1] = -1;
    c.InCashbox[8] = 7;
    return c;
}

TEST(CoinValidatorSetup, SettingsTravelMostSignificantByteFirstInTwoPages) {
    std::string why;
    const auto image = encodeTevoSettings(sampleSettings(), why);
    ASSERT_TRUE(image) << why;
    // 38 bytes: the cash box, the enable mask, the in-cash-box mask, then sixteen slots, two bytes
    // each. Bit t of a mask stands for coin type t: types 0, 9 and 15 give 0x8201, types 1 and 8
    // give 0x0102.
    const auto expected = bytes({0x00, 0x08, 0x82, 0x01, 0x01, 0x02, 0, 1,  0, 2,  0,    3,   0,
                                 4,    0,    5,    0,    6,    0,    7, 0,  8, 0,  9,    0,   10,
                                 0,    11,   0,    12,   0,    13,   0, 14, 0, 15, 0x12, 0x34});
    EXPECT_EQ(*image, expected);

    // Page 0 holds 32 bytes and page 1 the last 6, which are the slots of types 13, 14 and 15. A
    // page past the end is empty.
    const auto page0 = tevosettings::page(*image, 0);
    const auto page1 = tevosettings::page(*image, 1);
    EXPECT_EQ(std::vector<uint8_t>(page0.begin(), page0.end()),
              std::vector<uint8_t>(expected.begin(), expected.begin() + 32));
    EXPECT_EQ(std::vector<uint8_t>(page1.begin(), page1.end()),
              std::vector<uint8_t>(expected.begin() + 32, expected.end()));
    EXPECT_TRUE(tevosettings::page(*image, 2).empty());

    // Read back, every flag is -1 or 0.
    const TTevoCurrent back =
        decodeTevoSettings(std::span<const uint8_t, tevosettings::kLength>(image->data(), 38));
    // The masks carry one bit per flag, so the original 1, 7 and INT32_MIN cannot come back; the
    // loop compares yes or no for flags and exact numbers for slots.
    const TTevoCurrent sent = sampleSettings();
    EXPECT_EQ(back.Cashbox, 8);
    for (int t = 0; t < 16; ++t) {
        EXPECT_EQ(back.Enable[t], sent.Enable[t] ? -1 : 0) << t;
        EXPECT_EQ(back.InCashbox[t], sent.InCashbox[t] ? -1 : 0) << t;
        EXPECT_EQ(back.Slot[t], sent.Slot[t]) << t;
    }
}

TEST(CoinValidatorSetup, NumbersThatDoNotFitSixteenBitsAreRefusedBeforeSending) {
    struct Case {
        const char* name;
        int32_t cashBox;
        int type;
        int32_t slot;
        const char* mentions; // empty: it fits
    };
    // Cut to sixteen bits, 65536 would become slot 0 and -1 would become slot 65535, both of which
    // are acceptable numbers. The encoder has to refuse them and name the offending coin type or
    // cash box.
    const Case cases[] = {
        {"slot 65535", 8, 4, 65535, ""},
        {"slot 0", 8, 4, 0, ""},
        {"slot 65536", 8, 4, 65536, "coin type 4"},
        {"slot -1", 8, 11, -1, "coin type 11"},
        {"cash box -5", -5, 0, 1, "cash box -5"},
        {"cash box 70000", 70000, 0, 1, "cash box 70000"},
    };
    for (const Case& c : cases) {
        TTevoCurrent current = sampleSettings();
        current.Cashbox = c.cashBox;
        current.Slot[c.type] = c.slot;
        std::string why;
        const auto image = encodeTevoSettings(current, why);
        EXPECT_EQ(image.has_value(), *c.mentions == '\0') << c.name;
        // Searching for an empty string succeeds at position 0, so rows that fit pass here
        // whatever the message holds.
        EXPECT_NE(why.find(c.mentions), std::string::npos) << c.name << ": " << why;
    }
}

} // namespace
