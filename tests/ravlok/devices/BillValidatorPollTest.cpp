// The bill validator's translations as tables: POLL bytes, SETUP, identification, STACKER and the
// BILL TYPE bytes.
#include "devices/BillValidatorPoll.h"
#include "devices/BillValidatorRecords.h"
#include "devices/BillValidatorSetup.h"
#include "devices/Bytes.h"

#include <algorithm>
#include <bit>
#include <gtest/gtest.h>
#include <vector>

using namespace ravlok::devices;
namespace bits = ravlok::devices::blvbits;

namespace {

// The literal is unsigned so that shifting into bit 31 would still be defined; n has to stay
// within 0 to 31. The tables use it for state codes whose bit number equals the code, as 0x06
// gives bit(6), which is 0x40.
constexpr uint32_t bit(int n) {
    return 1u << n;
}

// A byte with its top bit set is a bill: bits 4 to 6 are the route and the low four bits the type,
// so 0x93 (1001 0011) is route 1, type 3. A byte from 0x41 to 0x5F carries a count in its low five
// bits, so 0x5F reads as 31 attempts.
TEST(BillPollByte, Table) {
    // A type or route of -1 means that the byte is not about a bill. Zero could not say that,
    // since it is a real type and a real route, as the row for 0x80 shows.
    struct Case {
        uint8_t byte;
        uint32_t status;
        int type;
        int route;
        BillEffect effect;
        int count;
    };
    const Case cases[] = {
        {0x80, bits::kBill, 0, 0, BillEffect::Stacked, 0},
        {0x93, bits::kBill, 3, 1, BillEffect::Escrowed, 0},
        {0xAF, bits::kBill, 15, 2, BillEffect::Returned, 0},
        {0xB2, bits::kBill, 2, 3, BillEffect::Stacked, 0}, // to the recycler
        {0xC4, bits::kBill, 4, 4, BillEffect::Rejected, 1},
        {0xD1, bits::kBill, 1, 5, BillEffect::None, 0},
        {0xE1, bits::kBill, 1, 6, BillEffect::None, 0},
        {0xF7, bits::kBill, 7, 7, BillEffect::None, 0},
        {0x01, bit(1), -1, -1, BillEffect::None, 0},
        {0x02, bit(2), -1, -1, BillEffect::None, 0},
        {0x03, bit(3), -1, -1, BillEffect::None, 0},
        {0x04, bit(4), -1, -1, BillEffect::None, 0},
        {0x05, bit(5), -1, -1, BillEffect::None, 0},
        {0x06, bit(6), -1, -1, BillEffect::JustReset, 0},
        {0x07, bit(7), -1, -1, BillEffect::None, 0},
        {0x08, bit(8), -1, -1, BillEffect::None, 0},
        {0x09, bit(9), -1, -1, BillEffect::None, 0},
        {0x0A, bit(10), -1, -1, BillEffect::None, 0},
        {0x0B, bit(11), -1, -1, BillEffect::Rejected, 1},
        {0x0C, bit(7), -1, -1, BillEffect::None, 0}, // possible credited removal
        {0x41, bit(11), -1, -1, BillEffect::Attempts, 1},
        {0x5F, bit(11), -1, -1, BillEffect::Attempts, 31},
        {0x21, bits::kUnknown, -1, -1, BillEffect::None, 0}, // recycler status
        {0x3F, bits::kUnknown, -1, -1, BillEffect::None, 0},
        {0x00, bits::kUnknown, -1, -1, BillEffect::None, 0},
        {0x0D, bits::kUnknown, -1, -1, BillEffect::None, 0},
        {0x1F, bits::kUnknown, -1, -1, BillEffect::None, 0},
    };
    for (const Case& c : cases) {
        // The cast to int matters: streamed as it is, a uint8_t would print as a character and not
        // as a hex number.
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.byte));
        const BillEvent e = decodeBillPollByte(c.byte);
        EXPECT_EQ(e.raw, c.byte);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.billType, c.type);
        EXPECT_EQ(e.route, c.route);
        EXPECT_EQ(e.effect, c.effect);
        EXPECT_EQ(e.count, c.count);
    }
}

// Whatever a device sends, the window gets one bit and never bit 12 or bit 28, which the library
// keeps for its own failures; a bill type always fits the 16-entry tables.
TEST(BillPollByte, EveryByteGivesOneBitAndAValidType) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int b = 0; b < 256; ++b) {
        const BillEvent e = decodeBillPollByte(static_cast<uint8_t>(b));
        EXPECT_EQ(std::popcount(e.status), 1) << b;
        EXPECT_EQ(e.status & (bits::kNoResponse | bits::kError), 0u) << b;
        // The range holds for bill events alone; the others carry -1 as their type and would fail
        // the lower bound.
        if (e.status == bits::kBill) {
            EXPECT_GE(e.billType, 0) << b;
            EXPECT_LT(e.billType, 16) << b;
        }
    }
}

// Builds a SETUP reply of 11 fixed bytes followed by one credit byte per bill type. The factor
// goes in high byte first, so 500 becomes 0x01 0xF4. The list may be shorter than 16, which is how
// the tests leave types without a credit.
std::vector<uint8_t> setupReply(uint8_t level, uint16_t factor, uint8_t decimals,
                                const std::vector<uint8_t>& credits) {
    // The fixed values come back in the info record test: 0x19 0x78 as country 0x1978, 0x01 0xF4
    // as a stacker capacity of 500, and the closing 0xFF as the escrow flag.
    const uint8_t head[] = {level,
                            0x19,
                            0x78,
                            static_cast<uint8_t>(factor >> 8),
                            static_cast<uint8_t>(factor),
                            decimals,
                            0x01,
                            0xF4,
                            0x00,
                            0x00,
                            0xFF};
    // Sized for both parts up front, because std::copy overwrites elements and does not grow the
    // vector. The elements of head are single bytes, so sizeof is also their number.
    std::vector<uint8_t> r(sizeof head + credits.size());
    std::copy(std::begin(head), std::end(head), r.begin());
    std::copy(credits.begin(), credits.end(), r.begin() + sizeof head);
    return r;
}

// A value is credit times factor divided by ten to the power of decimals: credit 4, factor 5 and 3
// decimals give 20 / 1000 = 0.02. A type without a credit, or beyond the 16 entries, is worth 0
// and is not an error.
TEST(BillSetup, ValuesComeFromCreditFactorAndDecimals) {
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
        int type;
        double value;
    };
    // Only the last entry is set, so an index off by one would read 0 and not 7 x 10 / 10 = 7.
    std::vector<uint8_t> sixteen(16, 0);
    sixteen[15] = 7;
    const Case cases[] = {
        {"factor 100, 2 decimals", setupReply(1, 0x0064, 2, {5}), 0, 5.0},
        {"16-bit factor", setupReply(2, 500, 2, {1, 100}), 1, 500.0},
        {"no decimals", setupReply(1, 1, 0, {0, 0, 50}), 2, 50.0},
        {"three decimals", setupReply(1, 5, 3, {4}), 0, 0.02},
        {"last type", setupReply(1, 10, 1, sixteen), 15, 7.0},
        {"credit left out", setupReply(1, 100, 2, {5}), 3, 0.0},
        {"unused type", setupReply(1, 100, 2, {5, 0, 10}), 1, 0.0},
        {"type beyond the table", setupReply(1, 100, 2, {5}), 16, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = parseBillSetup(c.reply);
        ASSERT_TRUE(s.has_value());
        EXPECT_DOUBLE_EQ(s->value(c.type), c.value);
    }
    // Ten bytes are one fewer than the fixed part, so there is no complete SETUP to read even
    // without credits.
    EXPECT_FALSE(parseBillSetup(std::vector<uint8_t>(10, 1)).has_value());
}

TEST(BillSetup, InfoRecordHoldsWhatTheWindowReads) {
    // Credits 1, 2 and 4 with factor 500 and 2 decimals are worth 5, 10 and 20; type 3 has no
    // credit byte, hence the 0 expected for it further down.
    auto setup = parseBillSetup(setupReply(2, 500, 2, {1, 2, 4}));
    std::vector<uint8_t> id = {'Z', 'B', 'V'};
    // Twelve characters of serial number and twelve of model, the model padded with spaces. The
    // escape \x01 ends before the X because X is not a hex digit; a letter from A to F there would
    // be taken into it.
    for (char c : std::string("0123456789AB") + "MODEL\x01X     ")
        id.push_back(static_cast<uint8_t>(c));
    // Two version bytes, then the four feature bytes that the shortened reply below does without.
    id.insert(id.end(), {0x01, 0x42, 0xA1, 0xB2, 0xC3, 0xD4});
    auto identity = parseBillIdentity(id);
    ASSERT_TRUE(setup && identity);
    EXPECT_EQ(identity->manufacturer, "ZBV");
    const TBLVInfo info = toInfoRecord(*setup, *identity);
    EXPECT_STREQ(info.Serial, "0123456789AB");
    EXPECT_STREQ(info.Model, "MODEL?X     "); // a control character never reaches the window
    EXPECT_EQ(info.VersionMajor, 0x01);
    EXPECT_EQ(info.VersionMinor, 0x42);
    EXPECT_EQ(info.Features[0], 0xA1);
    EXPECT_EQ(info.Features[3], 0xD4);
    EXPECT_EQ(info.Country, 0x1978);
    EXPECT_EQ(info.Decimals, 2);
    EXPECT_NE(info.HasEscrow, 0);
    EXPECT_EQ(info.StackerCapacity, 500);
    EXPECT_FLOAT_EQ(info.BillValue[2], 20.0f);
    EXPECT_FLOAT_EQ(info.BillValue[3], 0.0f);

    id.resize(BillIdentity::kMinLength); // level 1: no feature bytes
    EXPECT_EQ(toInfoRecord(*setup, *parseBillIdentity(id)).Features[0], 0);
    // One byte below the minimum, the identification is refused as a whole and not filled in
    // partly.
    id.pop_back();
    EXPECT_FALSE(parseBillIdentity(id).has_value());
}

TEST(BillSetup, StackerWordAndBillTypeBytes) {
    // The top bit of the word is the full flag and the other 15 are the count: 0x8123 is full with
    // 0x0123 = 291 bills, while 0x7FFF is the largest count with the flag clear.
    const uint8_t full[] = {0x81, 0x23};
    const uint8_t notFull[] = {0x7F, 0xFF};
    EXPECT_EQ(parseBillStacker(full)->count, 291);
    EXPECT_TRUE(parseBillStacker(full)->full);
    EXPECT_EQ(parseBillStacker(notFull)->count, 0x7FFF);
    EXPECT_FALSE(parseBillStacker(notFull)->full);
    EXPECT_FALSE(parseBillStacker(std::span<const uint8_t>(full, 1)).has_value());

    // Both masks go out high byte first, the one given first in front.
    EXPECT_EQ(billTypeBytes(0x0201, 0x8000), (std::array<uint8_t, 4>{0x02, 0x01, 0x80, 0x00}));
    int32_t flags[16] = {};
    flags[0] = -1;
    flags[9] = 1; // any non-zero value means yes
    // Entry n sets bit n, so entries 0 and 9 give 0x0001 | 0x0200 = 0x0201.
    EXPECT_EQ(flagMask(flags), 0x0201);
}

} // namespace
