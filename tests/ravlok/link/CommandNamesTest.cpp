/*
 * Pins the text given to a request by its bytes, and which address bytes count as a POLL. The
 * first byte holds the device and the command, and some commands take a second byte as subcommand.
 * Rows without a known name or with bytes left out show what the text falls back to.
 */
#include "link/CommandNames.h"

#include <gtest/gtest.h>
#include <vector>

using ravlok::link::commandName;

TEST(CommandNames, Table) {
    struct Case {
        std::vector<uint8_t> request;
        const char* name;
    };
    // The low three bits of the first byte are the command, the rest the device: 0x0E is 0x08 + 6,
    // 0x22 is 0x20 + 2.
    const Case cases[] = {
        {{0x08}, "changer RESET"},
        {{0x0B}, "changer POLL"},
        {{0x0D, 0x13}, "changer DISPENSE"},
        {{0x0E}, "changer command 6"},
        {{0x0F, 0x00}, "changer EXPANSION IDENTIFICATION"},
        {{0x0F, 0x02, 0x10}, "changer EXPANSION PAYOUT"},
        {{0x0F, 0xFE}, "changer EXPANSION 0xFE"},
        {{0x0F}, "changer EXPANSION"},
        {{0x33}, "bill validator POLL"},
        {{0x35, 0x01}, "bill validator ESCROW"},
        {{0x37, 0x02}, "bill validator EXPANSION IDENTIFICATION WITH OPTIONS"},
        {{0x7B}, "coin validator POLL"},
        {{0x7F, 0x13, 0x01}, "coin validator EXPANSION WRITE SETTINGS"},
        {{0x22}, "device 0x20 command 2"},
        {{0x12}, "cashless reader POLL"},
        {{0x13, 0x00, 0x00, 0x96, 0x00, 0x03}, "cashless reader VEND REQUEST"},
        {{0x63, 0x04}, "cashless reader 2 VEND SESSION COMPLETE"},
        {{0x64, 0x01}, "cashless reader 2 READER ENABLE"},
        {{0x11, 0x01, 0xFF, 0xFF, 0x00, 0x00}, "cashless reader SETUP MAX/MIN PRICES"},
        {{0x17, 0x00}, "cashless reader EXPANSION REQUEST ID"},
        {{0x15, 0x09}, "cashless reader REVALUE 0x09"},
        {{0x16}, "cashless reader command 6"},
        {{}, "empty request"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commandName(c.request), c.name);
}

// A POLL is offset 3 for coin and bill devices and offset 2 for the cashless readers.
TEST(CommandNames, WhichAddressBytesArePolls) {
    // 0x13 is offset 3 at a cashless reader and 0x53 offset 3 at address 0x50; neither is a POLL,
    // so the offset alone does not decide.
    const std::pair<uint8_t, bool> cases[] = {
        {0x0B, true},  {0x33, true},  {0x7B, true},  {0x12, true},  {0x62, true},
        {0x13, false}, {0x63, false}, {0x0A, false}, {0x0C, false}, {0x53, false},
    };
    // The cast makes a failure print a number; a uint8_t would be streamed as a character.
    for (const auto& [address, poll] : cases)
        EXPECT_EQ(ravlok::link::isPoll(address), poll) << int(address);
}
