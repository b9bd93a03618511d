// The reader's replies split into messages, and its set-up answers, as tables.
#include "devices/CashlessPoll.h"
#include "devices/CashlessSetup.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ravlok::devices;
using K = ReaderMessageKind;

namespace {

// The length counts the whole message with its code byte. The last three fields default to 0 and
// are compared all the same, so a row that gives just kind and length also demands that the
// message carries no value, error or state.
struct Expect {
    K kind;
    size_t length;
    uint32_t value = 0;
    int error = 0;
    int state = 0;
};

// The format is part of the row because the same bytes can split differently: it gives the
// reader's level and the number of characters on its display.
struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    ReaderFormat format;
    std::vector<Expect> messages;
};

// Pads with spaces up to the wanted length, 30 bytes without option bits and 34 with them. A
// length below 4 would cut into the code and manufacturer.
std::vector<uint8_t> identity(size_t length) {
    std::vector<uint8_t> m{0x09, 'Z', 'C', 'R'};
    m.resize(length, ' ');
    return m;
}

// The first vector is taken by value and extended, so the caller's stays as it was and the two
// ranges cannot overlap during the insert.
std::vector<uint8_t> joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// The expected lengths of a row add up to the size of its reply, so no byte is lost or used twice.
// In 06 0A 07 04 the 07 belongs to the malfunction in front of it and is not an end of session,
// which gives lengths 1, 2 and 1.
TEST(CashlessPoll, Table) {
    const ReaderFormat l1{1, 0}, l2{2, 0}, l3{3, 0};
    // Amounts are two bytes, high byte first: 03 E8 is 1000. A user file states its own size in
    // its third byte, so 2 data bytes make a message of 3 + 2 = 5 and the 07 after it is read as a
    // new one. Where the length cannot be known or the reply ends too early, the remainder becomes
    // a single message.
    const Case cases[] = {
        {"just reset", {0x00}, l1, {{K::JustReset, 1}}},
        {"config", {0x01, 0x02, 0x19, 0x78, 0x05, 0x02, 0x05, 0x09}, l1, {{K::Config, 8}}},
        {"begin session level 1", {0x03, 0x03, 0xE8}, l1, {{K::BeginSession, 3, 1000}}},
        {"begin session level 2",
         {0x03, 0x00, 0xC8, 0, 0, 0x12, 0x34, 0, 0, 0},
         l2,
         {{K::BeginSession, 10, 200}}},
        {"begin session unknown funds", {0x03, 0xFF, 0xFF}, l1, {{K::BeginSession, 3, 0xFFFF}}},
        {"level 1 form from a level 2 reader, last in its reply",
         {0x03, 0x00, 0x10},
         l2,
         {{K::BeginSession, 3, 16}}},
        {"vend approved", {0x05, 0x00, 0x1E}, l1, {{K::VendApproved, 3, 30}}},
        {"vend approved token", {0x05, 0xFF, 0xFF}, l1, {{K::VendApproved, 3, 0xFFFF}}},
        {"denied, malfunction and cancel request in one reply",
         {0x06, 0x0A, 0x07, 0x04},
         l1,
         {{K::VendDenied, 1}, {K::Malfunction, 2, 0, 0x07}, {K::SessionCancel, 1}}},
        {"approved then end session",
         {0x05, 0x00, 0x14, 0x07},
         l1,
         {{K::VendApproved, 3, 20}, {K::EndSession, 1}}},
        {"cancelled", {0x08}, l1, {{K::Cancelled, 1}}},
        {"peripheral id level 2", identity(30), l2, {{K::PeripheralId, 30}}},
        {"peripheral id level 3 with options", identity(34), l3, {{K::PeripheralId, 34}}},
        {"peripheral id level 3 without options", identity(30), l3, {{K::PeripheralId, 30}}},
        {"out of sequence level 1", {0x0B}, l1, {{K::OutOfSequence, 1}}},
        {"out of sequence level 2 with state", {0x0B, 0x05}, l2, {{K::OutOfSequence, 2, 0, 0, 5}}},
        {"refund failed", {0x0A, 0xC1}, l1, {{K::Malfunction, 2, 0, 0xC1}}},
        {"revalue",
         {0x0D, 0x0E, 0x0F, 0x01, 0x00},
         l2,
         {{K::RevalueApproved, 1}, {K::RevalueDenied, 1}, {K::RevalueLimit, 3, 256}}},
        {"time request", {0x11}, l2, {{K::TimeRequest, 1}}},
        {"display request without a display",
         {0x02, 0x20, 0x07},
         l1,
         {{K::Display, 2}, {K::EndSession, 1}}},
        {"display request of a 2x16 display",
         joined({0x02, 0x10}, std::vector<uint8_t>(32, 'A')),
         {1, 32},
         {{K::Display, 34}}},
        {"user file by its length",
         {0x10, 0x01, 0x02, 0xAA, 0xBB, 0x07},
         l2,
         {{K::UserFile, 5}, {K::EndSession, 1}}},
        {"diagnostics take the rest", {0xFF, 0x01, 0x02, 0x03}, l1, {{K::Diagnostic, 4}}},
        {"unknown code takes the rest",
         {0x07, 0x14, 0x05},
         l1,
         {{K::EndSession, 1}, {K::Unknown, 2}}},
        {"cut short", {0x05, 0x00}, l1, {{K::Unknown, 2}}},
        {"config cut short", {0x01, 0x02, 0x19}, l1, {{K::Unknown, 3}}},
        {"empty", {}, l1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ReaderMessage> got = decodeReaderReply(c.reply, c.format);
        // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(got.size(), c.messages.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, c.messages[i].kind) << "message " << i;
            EXPECT_EQ(got[i].bytes.size(), c.messages[i].length) << "message " << i;
            EXPECT_EQ(got[i].value, c.messages[i].value) << "message " << i;
            EXPECT_EQ(got[i].readerError, c.messages[i].error) << "message " << i;
            EXPECT_EQ(got[i].readerState, c.messages[i].state) << "message " << i;
        }
    }
}

// Single-byte replies at level 1, so the code by itself decides the status bit. Codes that need
// more bytes do not fit here: alone they would count as cut short and come back as unknown.
TEST(CashlessPoll, EveryKindHasItsStatusBit) {
    struct Row {
        uint8_t code;
        uint32_t status;
    };
    const Row rows[] = {
        {0x00, CSL_STATUS_JUST_RESET},       {0x04, CSL_STATUS_SESSION_CANCEL},
        {0x06, CSL_STATUS_VEND_DENIED},      {0x07, CSL_STATUS_END_SESSION},
        {0x08, CSL_STATUS_CANCELLED},        {0x0B, CSL_STATUS_OUT_OF_SEQUENCE},
        {0x0D, CSL_STATUS_REVALUE_APPROVED}, {0x0E, CSL_STATUS_REVALUE_DENIED},
        {0x11, CSL_STATUS_TIME_REQUEST},     {0x13, CSL_STATUS_UNKNOWN},
    };
    for (const Row& r : rows) {
        const std::vector<uint8_t> reply{r.code};
        const auto got = decodeReaderReply(reply, {1, 0});
        ASSERT_EQ(got.size(), 1u) << int(r.code);
        EXPECT_EQ(got[0].status, r.status) << int(r.code);
    }
}

// The eight bytes are code, level, two of country, scale, decimals, response time in seconds and
// options. In the first row 05 02 07 09 is therefore scale 5, 2 decimals, 7 seconds and options 9.
TEST(CashlessSetup, ConfigTable) {
    struct Row {
        const char* name;
        std::vector<uint8_t> message;
        bool valid;
        int level, scale, decimals, seconds, options;
    };
    // Each refused row has one thing wrong with it, so a failure points at one check. The zeros in
    // those rows are fillers and are not compared.
    const Row rows[] = {
        {"level 2 EUR", {0x01, 0x02, 0x19, 0x78, 0x05, 0x02, 0x07, 0x09}, true, 2, 5, 2, 7, 9},
        {"level 1", {0x01, 0x01, 0x00, 0x01, 0x01, 0x02, 0x05, 0x00}, true, 1, 1, 2, 5, 0},
        {"scale 0", {0x01, 0x01, 0x19, 0x78, 0x00, 0x02, 0x05, 0x00}, false, 0, 0, 0, 0, 0},
        {"level 0", {0x01, 0x00, 0x19, 0x78, 0x01, 0x02, 0x05, 0x00}, false, 0, 0, 0, 0, 0},
        {"too many decimals",
         {0x01, 0x01, 0x19, 0x78, 0x01, 0x09, 0x05, 0x00},
         false,
         0,
         0,
         0,
         0,
         0},
        {"short", {0x01, 0x01, 0x19}, false, 0, 0, 0, 0, 0},
        {"not a config", {0x09, 0x01, 0x19, 0x78, 0x01, 0x02, 0x05, 0x00}, false, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto c = parseReaderConfig(r.message);
        ASSERT_EQ(c.has_value(), r.valid);
        // A refused config has nothing to dereference; the assertion above has already confirmed
        // that refusal was expected.
        if (!c)
            continue;
        EXPECT_EQ(c->level, r.level);
        EXPECT_EQ(c->scale, r.scale);
        EXPECT_EQ(c->decimals, r.decimals);
        EXPECT_EQ(c->maxResponseSeconds, r.seconds);
        EXPECT_EQ(c->options, r.options);
    }
}

// With scale 5 and 2 decimals one unit is 0.05, so 1.50 is 30 units while 1.52 falls between two
// and is refused, not rounded. 3276.75 would be 65535, which fits 16 bits but is still refused:
// 0xFFFF has a meaning of its own, as in the begin session row with unknown funds.
TEST(CashlessSetup, PricesAreWholeNumbersOfTheScale) {
    ReaderConfig c;
    c.scale = 5;
    c.decimals = 2;
    struct Row {
        double price;
        int scaled; // -1: refused
    };
    const Row rows[] = {{1.50, 30}, {0.05, 1},        {0.0, 0},      {1.52, -1},
                        {0.01, -1}, {3276.70, 65534}, {3276.75, -1}, {-0.05, -1}};
    for (const Row& r : rows) {
        const auto p = c.scaled(Money::fromCurrency(r.price));
        // An empty result is mapped to -1, which no accepted price in the table scales to.
        EXPECT_EQ(p ? int(*p) : -1, r.scaled) << r.price;
    }
    // The way back: 30 units of 0.05 are 1.50 again, so both directions use the same scale and
    // decimals.
    EXPECT_EQ(c.money(30), Money::fromCurrency(1.50));
}

TEST(CashlessSetup, IdentityAndMasterBlocks) {
    // The message grows to 30 bytes: code, 3 of manufacturer, 12 of serial number, 12 of model and
    // 2 of version. That is complete without options.
    std::vector<uint8_t> m{0x09, 'Z', 'C', 'R'};
    for (char ch : std::string("000012345678CARDREADER 3"))
        m.push_back(static_cast<uint8_t>(ch));
    m.push_back(0x02);
    m.push_back(0x07);
    auto id = parseReaderIdentity(m);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->manufacturer, "ZCR");
    EXPECT_EQ(id->serial, "000012345678");
    EXPECT_EQ(id->model, "CARDREADER 3");
    EXPECT_FALSE(id->hasOptions);
    // Four more bytes make it 34, and the length alone tells the parser that options are there.
    // They are read high byte first, so the last byte holds 0x22.
    m.insert(m.end(), {0x00, 0x00, 0x00, 0x22});
    id = parseReaderIdentity(m);
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->hasOptions);
    EXPECT_EQ(id->options, 0x22u);

    EXPECT_EQ(setupConfigData(3), (std::vector<uint8_t>{0x00, 0x03, 0x00, 0x00, 0x00}));
    // The highest price comes before the lowest, each high byte first, after the sub-command 0x01.
    EXPECT_EQ(setupPricesData(0xFFFF, 0), (std::vector<uint8_t>{0x01, 0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(requestIdData().size(), 30u); // the sub-command and the 29 bytes of our identity
    // The option bits take four bytes, high byte first, in the same order in which the identity
    // delivers them.
    EXPECT_EQ(optionEnableData(0x22), (std::vector<uint8_t>{0x04, 0x00, 0x00, 0x00, 0x22}));
}
