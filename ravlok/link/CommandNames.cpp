/*
 * Turns the leading bytes of a request into names for traces and error texts, and classifies
 * requests as polls or as money movers. The upper five bits of the first byte select the device
 * and the low three one of its eight commands, so lookups mask the byte before comparing. Naming
 * and poll detection share the device table through find(). The money check reads its own short
 * list instead, so a new paying command must be entered there too. No state is kept between calls.
 */
#include "link/CommandNames.h"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace ravlok::link {
namespace {

struct SubCommand {
    uint8_t code;
    const char* name;
};

// One row of the device table. The spans refer to the constant arrays below and own nothing, so a
// table used here must have static lifetime.
struct DeviceCommands {
    uint8_t address;
    const char* device;
    std::array<const char*, 8> commands; // by offset from the address; null = not defined
    std::span<const SubCommand> expansion;
    // Commands other than EXPANSION that have sub-commands (the cashless readers').
    std::span<const std::pair<uint8_t, std::span<const SubCommand>>> others = {};
};

constexpr SubCommand kChangerExpansion[] = {
    {0x00, "IDENTIFICATION"},     {0x01, "FEATURE ENABLE"},       {0x02, "PAYOUT"},
    {0x03, "PAYOUT STATUS"},      {0x04, "PAYOUT VALUE POLL"},    {0x05, "DIAGNOSTIC STATUS"},
    {0x06, "MANUAL FILL REPORT"}, {0x07, "MANUAL PAYOUT REPORT"}, {0x10, "DISPLAY TEXT"},
    {0x11, "DISPLAY SIZE"},
};

constexpr SubCommand kBillExpansion[] = {
    {0x00, "IDENTIFICATION"},
    {0x01, "FEATURE ENABLE"},
    {0x02, "IDENTIFICATION WITH OPTIONS"},
};

constexpr SubCommand kCoinValidatorExpansion[] = {
    {0x10, "IDENTIFICATION"}, {0x11, "CUSTOMER CODE"},   {0x12, "READ SETTINGS"},
    {0x13, "WRITE SETTINGS"}, {0x14, "COMMIT SETTINGS"},
};

constexpr SubCommand kReaderSetup[] = {{0x00, "CONFIG DATA"}, {0x01, "MAX/MIN PRICES"}};
constexpr SubCommand kReaderVend[] = {
    {0x00, "REQUEST"},          {0x01, "CANCEL"},    {0x02, "SUCCESS"},          {0x03, "FAILURE"},
    {0x04, "SESSION COMPLETE"}, {0x05, "CASH SALE"}, {0x06, "NEGATIVE REQUEST"},
};
constexpr SubCommand kReaderReader[] = {
    {0x00, "DISABLE"}, {0x01, "ENABLE"}, {0x02, "CANCEL"}, {0x03, "DATA ENTRY RESPONSE"}};
constexpr SubCommand kReaderRevalue[] = {{0x00, "REQUEST"}, {0x01, "LIMIT REQUEST"}};
constexpr SubCommand kReaderExpansion[] = {{0x00, "REQUEST ID"},
                                           {0x03, "WRITE TIME/DATE"},
                                           {0x04, "OPTION ENABLE"},
                                           {0xFF, "DIAGNOSTICS"}};
constexpr std::pair<uint8_t, std::span<const SubCommand>> kReaderSubCommands[] = {
    {1, kReaderSetup}, {3, kReaderVend}, {4, kReaderReader}, {5, kReaderRevalue}};
// The index is the command offset, so order matters and the null at 6 must stay to keep EXPANSION
// at 7.
constexpr std::array<const char*, 8> kReaderCommands{"RESET",  "SETUP",   "POLL",  "VEND",
                                                     "READER", "REVALUE", nullptr, "EXPANSION"};

const DeviceCommands kDevices[] = {
    {0x10, "cashless reader", kReaderCommands, kReaderExpansion, kReaderSubCommands},
    {0x60, "cashless reader 2", kReaderCommands, kReaderExpansion, kReaderSubCommands},
    {0x08,
     "changer",
     {"RESET", "SETUP", "TUBE STATUS", "POLL", "COIN TYPE", "DISPENSE", nullptr, "EXPANSION"},
     kChangerExpansion},
    {0x30,
     "bill validator",
     {"RESET", "SETUP", "SECURITY", "POLL", "BILL TYPE", "ESCROW", "STACKER", "EXPANSION"},
     kBillExpansion},
    {0x78,
     "coin validator",
     {"RESET", "SETUP", nullptr, "POLL", "COIN TYPE", nullptr, nullptr, "EXPANSION"},
     kCoinValidatorExpansion},
};

// The commands that pay out or take money in: sent once, and confirmed before a hand sends them.
struct MoneyCommand {
    uint8_t address;
    uint8_t offset;
    // Compared with the second byte of the request.
    int subCommand; // -1: any
};
constexpr MoneyCommand kMoneyCommands[] = {
    {0x08, 5, -1},   // changer DISPENSE
    {0x08, 7, 0x02}, // changer EXPANSION PAYOUT
    {0x30, 5, -1},   // bill validator ESCROW
};

// Expects a full address byte and drops the command bits itself: 0x0D & 0xF8 is 0x08, the changer.
// Returns null for an address without a row, which callers have to handle.
const DeviceCommands* find(uint8_t addressByte) {
    for (const DeviceCommands& d : kDevices)
        if (d.address == (addressByte & 0xF8))
            return &d;
    return nullptr;
}

std::string hex2(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
    return buf;
}

} // namespace

// Decides from the first two bytes: {0x0F, 0x02} is a changer payout and gives true, {0x0F, 0x03}
// gives false.
bool movesMoney(std::span<const uint8_t> request) {
    if (request.empty())
        return false;
    for (const MoneyCommand& m : kMoneyCommands) {
        if (m.address != (request[0] & 0xF8) || m.offset != (request[0] & 0x07))
            continue;
        // A row with a sub-command needs a second byte to match, so {0x0F} alone is not counted; a
        // row with -1 matches on the first byte alone.
        if (m.subCommand < 0 || (request.size() > 1 && request[1] == m.subCommand))
            return true;
    }
    return false;
}

// Compares the name in the table rather than a fixed offset, because the offset differs: 0x0B is
// the changer's POLL and 0x12 the cashless reader's. Renaming that table entry would change the
// result.
bool isPoll(uint8_t addressByte) {
    const DeviceCommands* d = find(addressByte);
    const char* command = d ? d->commands[addressByte & 0x07] : nullptr;
    return command && std::string_view(command) == "POLL";
}

std::string deviceName(uint8_t addressByte) {
    if (const DeviceCommands* d = find(addressByte))
        return d->device;
    return "device " + hex2(addressByte & 0xF8);
}

// Builds device, command and sub-command in turn, falling back to numbers for what the tables
// lack. {0x13, 0x00} gives "cashless reader VEND REQUEST", {0x41} gives "device 0x40 command 1",
// and {0x0F, 0x20} gives "changer EXPANSION 0x20".
std::string commandName(std::span<const uint8_t> request) {
    if (request.empty())
        return "empty request";
    const uint8_t offset = request[0] & 0x07;
    const DeviceCommands* d = find(request[0]);
    std::string name = deviceName(request[0]) + " ";
    const char* command = d ? d->commands[offset] : nullptr;
    if (!command)
        return name + "command " + std::to_string(offset);
    name += command;
    std::span<const SubCommand> subs;
    if (offset == 7)
        subs = d->expansion;
    // d cannot be null here: without a device row command is null too, and the function has
    // already returned.
    for (const auto& [at, table] : d->others)
        if (at == offset)
            subs = table;
    // Commands without a sub-command table stop at the command name, since their second byte is
    // plain data.
    if (!subs.empty() && request.size() > 1) {
        for (const SubCommand& s : subs)
            if (s.code == request[1])
                return name + " " + s.name;
        name += ' ';
        name += hex2(request[1]);
    }
    return name;
}

} // namespace ravlok::link
