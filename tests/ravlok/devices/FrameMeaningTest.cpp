/*
 * Checks the functions that turn raw bus frames into words, the table of decoders behind them, the
 * test for commands that move money, and the reading of the trace size setting. A reply is decoded
 * together with its request, because the address and command in the request decide what the reply
 * bytes mean. Most tests walk a table of frames and compare whole strings, so a change of wording
 * has to be made here too. The remaining ones go through every byte value or every decoder and
 * check general rules.
 */
#include "devices/FrameMeaning.h"
#include "api/TraceSettings.h"
#include "link/CommandNames.h"
#include "link/Trace.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace ravlok;
using Bytes = std::vector<uint8_t>;

namespace {

// One row for both directions. Requests in words need no reply, so that table leaves it empty.
struct ReplyCase {
    const char* what;
    Bytes request; // address byte and data, no CHK
    Bytes reply;   // data, no CHK
    const char* meaning;
};

} // namespace

// Replies of every kind, as MDB lays them out, against the words a technician reads.
TEST(FrameMeaning, RepliesInWords) {
    // The same byte reads differently by address: 0x91 is coin 1 paid out by hand from the changer
    // (0x0B) but bill 1 to escrow from the bill validator (0x33). Two-byte numbers have the high
    // byte first, 0x01 0xF4 being 500. In masks bit n stands for type n, so a tube mask of 0x000F
    // lists 0 to 3. Counts and credits of zero are left out of the lists, and an address without a
    // decoder gives an empty text.
    const ReplyCase cases[] = {
        {"changer POLL coin to its tube", {0x0B}, {0x52, 0x0E}, "coin 2 to its tube (14 in it)"},
        {"changer POLL cash box and status",
         {0x0B},
         {0x43, 0x00, 0x07},
         "coin 3 to the cash box, tube jam"},
        {"changer POLL paid by hand",
         {0x0B},
         {0x91, 0x05},
         "1 x coin 1 paid out by hand (5 in it)"},
        {"changer POLL slugs", {0x0B}, {0x23}, "3 slugs"},
        {"changer POLL undefined status", {0x0B}, {0x0E}, "status code MDB does not define (0x0E)"},
        {"changer SETUP",
         {0x09},
         {0x03, 0x17, 0x56, 0x05, 0x02, 0x00, 0x0F, 0x01, 0x02, 0x04, 0x0A},
         "level 3, country 1756, scaling 5, 2 decimals, tubes for 0, 1, 2, 3, credits 0: 1, 1: 2, "
         "2: 4, 3: 10"},
        {"changer SETUP cut short", {0x09}, {0x03, 0x17}, "SETUP too short (2 bytes)"},
        {"changer TUBE STATUS",
         {0x0A},
         {0x00, 0x04, 14, 12, 30, 0},
         "coins in tubes 0: 14, 1: 12, 2: 30; full 2"},
        {"changer TUBE STATUS empty", {0x0A}, {0x00, 0x00}, "coins in tubes none; full none"},
        {"changer PAYOUT STATUS", {0x0F, 0x03}, {0x02, 0x00, 0x01}, "paid out 0: 2, 2: 1"},
        {"changer PAYOUT VALUE POLL", {0x0F, 0x04}, {0x07}, "7 x scaling paid so far"},
        {"bill POLL escrow", {0x33}, {0x91}, "bill 1 to escrow"},
        {"bill POLL stacked and busy", {0x33}, {0x82, 0x03}, "bill 2 stacked, validator busy"},
        {"bill POLL attempts", {0x33}, {0x45}, "5 insertions while disabled"},
        {"bill POLL jam", {0x33}, {0x05}, "validator jammed"},
        {"bill POLL undefined", {0x33}, {0x0E}, "status code MDB does not define (0x0E)"},
        {"bill STACKER full", {0x36}, {0x80, 0x64}, "100 bills in the stacker, full"},
        {"bill SETUP",
         {0x31},
         {0x01, 0x17, 0x56, 0x00, 0x0A, 0x02, 0x01, 0xF4, 0x00, 0x00, 0xFF, 0x01, 0x02, 0x05},
         "level 1, country 1756, scaling 10, 2 decimals, stacker 500, escrow yes, credits 0: 1, "
         "1: 2, 2: 5"},
        {"coin validator POLL accepted",
         {0x7B},
         {0x52, 0x01},
         "coin accepted to its slot (coin 2, slot 1)"},
        {"coin validator POLL coin jam", {0x7B}, {0x0C}, "coin jam"},
        {"coin validator POLL returned", {0x7B}, {0x73, 0x02}, "coin returned (coin 3, reason 2)"},
        {"reader POLL begin session",
         {0x12},
         {0x03, 0x00, 0xC8},
         "begin session, funds 200 x scale"},
        {"reader POLL begin session, funds not known",
         {0x12},
         {0x03, 0xFF, 0xFF},
         "begin session, funds not known"},
        {"reader 2 VEND REQUEST answered at once",
         {0x63, 0x00, 0x00, 0x0F, 0x00, 0x01},
         {0x05, 0x00, 0x0F},
         "vend approved, 15 x scale"},
        {"reader POLL two messages", {0x12}, {0x06, 0x07}, "vend denied; end session"},
        {"reader POLL malfunction", {0x12}, {0x0A, 0x12}, "malfunction, error 0x12"},
        {"reader SETUP answered with its config",
         {0x11, 0x00, 0x02, 0x00, 0x00, 0x00},
         {0x01, 0x02, 0x17, 0x56, 0x05, 0x02, 0x05, 0x09},
         "reader config: level 2, country 1756, scale 5, 2 decimals, response 5 s, options "
         "refunds, cash sale"},
        {"reader REQUEST ID answered",
         {0x17, 0x00},
         {0x09, 'V', 'L', 'T', '0', '0', '0', '0', '0', '0', '0', '0', '0', '4',  '2',
          '2',  'C', 'R', '-', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0x01, 0x02},
         "peripheral ID: VLT, serial 000000000422, model CR-1, version 1.02"},
        {"reader POLL cut short", {0x12}, {0x05, 0x00}, "unknown message 0x05, rest dropped"},
        {"a lone ACK has nothing to say", {0x0B}, {}, ""},
        {"an address nobody decodes", {0x53}, {0x01}, ""},
    };
    for (const ReplyCase& c : cases)
        EXPECT_EQ(devices::replyMeaning(c.request, c.reply), c.meaning) << c.what;
}

TEST(FrameMeaning, RequestsInWords) {
    // DISPENSE packs two numbers into one byte: 0x32 is 3 coins of type 2. Masks have the high
    // byte first, so 0x80 0x01 accepts types 0 and 15. The price limits arrive with the maximum
    // first, 0x0064 and then 0x0001, while the words give the lower one first. Reader rows use
    // 0x10 and 0x60, the addresses of the two readers.
    const ReplyCase cases[] = {
        {"changer DISPENSE", {0x0D, 0x32}, {}, "3 x coin 2"},
        {"changer PAYOUT", {0x0F, 0x02, 0x14}, {}, "pay out 20 x scaling"},
        {"changer COIN TYPE",
         {0x0C, 0x00, 0x07, 0x00, 0x03},
         {},
         "accept 0, 1, 2; dispense by hand 0, 1"},
        {"bill BILL TYPE", {0x34, 0x00, 0x03, 0x00, 0x02}, {}, "accept 0, 1; escrow 1"},
        {"bill ESCROW stack", {0x35, 0x01}, {}, "stack the bill"},
        {"bill ESCROW return", {0x35, 0x00}, {}, "return the bill"},
        {"coin validator COIN TYPE", {0x7C, 0x80, 0x01}, {}, "accept 0, 15"},
        {"reader VEND REQUEST",
         {0x13, 0x00, 0x00, 0x1E, 0x00, 0x07},
         {},
         "price 30 x scale, item 7"},
        {"reader VEND CASH SALE",
         {0x63, 0x05, 0x00, 0x0A, 0x00, 0x02},
         {},
         "price 10 x scale, item 2"},
        {"reader VEND SUCCESS", {0x13, 0x02, 0x00, 0x07}, {}, "item 7"},
        {"reader SETUP CONFIG DATA",
         {0x11, 0x00, 0x03, 0x00, 0x00, 0x00},
         {},
         "master level 3, no display"},
        {"reader SETUP MAX/MIN PRICES",
         {0x11, 0x01, 0x00, 0x64, 0x00, 0x01},
         {},
         "prices from 1 x scale to 100 x scale"},
        {"reader ENABLE says it in its name", {0x14, 0x01}, {}, ""},
        {"POLL needs no words", {0x0B}, {}, ""},
    };
    for (const ReplyCase& c : cases)
        EXPECT_EQ(devices::requestMeaning(c.request), c.meaning) << c.what;
}

// Every byte a bill validator may send decodes to a text of its own kind; none is left empty.
TEST(FrameMeaning, EveryBillPollByteHasWords) {
    // Bytes with the top bit set carry the bill type in their low four bits, so 0x91 must start
    // with "bill 1 ". The space after the number matters: without it the text for bill 15 would
    // pass as bill 1.
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = static_cast<uint8_t>(b);
        const std::string text = devices::replyMeaning(Bytes{0x33}, Bytes{byte});
        EXPECT_FALSE(text.empty()) << b;
        if (b & 0x80) {
            EXPECT_TRUE(text.starts_with("bill " + std::to_string(b & 0x0F) + " ")) << text;
        }
    }
}

// One decoder per address, each a kind the command names know.
TEST(FrameMeaning, DecodersAreOnePerAddress) {
    // Addresses met so far; insert() reports false in second when an address turns up again.
    std::set<uint8_t> seen;
    for (const devices::FrameDecoder& d : devices::frameDecoders()) {
        // The low three bits of the first byte are the command, as in 0x0B, which is address 0x08
        // with command 3. A decoder's address must leave them clear or it would not match the
        // address part of a request.
        EXPECT_EQ(d.address & 0x07, 0) << int(d.address);
        EXPECT_TRUE(seen.insert(d.address).second) << int(d.address);
        // A name beginning with "device " counts here as an address the command names do not know.
        EXPECT_FALSE(link::deviceName(d.address).starts_with("device ")) << int(d.address);
        EXPECT_NE(d.request, nullptr);
        EXPECT_NE(d.reply, nullptr);
    }
}

TEST(CommandMoney, OnlyDispensePayoutAndEscrowMoveMoney) {
    // The decision needs the address, the command and at times the sub-command. 0x0F moves money
    // with 0x02 but not with 0x03, nor when the sub-command is missing. 0x7D has the same low bits
    // as DISPENSE, 0x0D, but belongs to the coin validator. An empty request has no first byte to
    // look at and must give false.
    const struct {
        Bytes request;
        bool moves;
    } cases[] = {
        {{0x0D, 0x11}, true}, {{0x0F, 0x02, 0x05}, true},
        {{0x35, 0x01}, true}, {{0x35, 0x00}, true},
        {{0x0B}, false},      {{0x0F, 0x03}, false},
        {{0x0F}, false},      {{0x33}, false},
        {{0x7D}, false}, // no DISPENSE there
        {{0x08}, false},      {{}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link::movesMoney(c.request), c.moves) << link::commandName(c.request);
}

TEST(TraceSettings, EntriesSettingIsReadAndKeptWithinLimits) {
    using link::TraceRing;
    // A whole number outside the limits is moved to the nearer one, even one too large for 64
    // bits, such as the row of twenty nines. Text that is not a plain unsigned number gives the
    // default instead: "-5" does not become the minimum, and "1e6" is not read as 1.
    const struct {
        const char* value;
        size_t capacity;
    } cases[] = {
        {"250000", 250000},
        {"1000000", 1000000},
        {"10", TraceRing::kMinCapacity},
        {"99999999999999999999", TraceRing::kMaxCapacity},
        {"5000000", TraceRing::kMaxCapacity},
        {"", TraceRing::kDefaultCapacity},
        {"-5", TraceRing::kDefaultCapacity},
        {"1e6", TraceRing::kDefaultCapacity},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api::parseTraceCapacity(c.value), c.capacity) << c.value;
}
