#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravlok::sim {

// Ways a simulated device can be made to break a rule of MDB for good (until switched off),
// so that a check of a peripheral has something to catch. Unlike the faults, which hit the
// next few blocks, a misbehaviour stays.
enum class Misbehaviour {
    BadChecksum,         // every data reply ends in a wrong CHK
    NoModeBit,           // the last word of a data reply lacks its mode bit
    RetChanged,          // the answer to RET differs from the reply it repeats
    ForgetUnacked,       // POLL data the master did not acknowledge is dropped, not resent
    AnswerBadChecksum,   // a block with a wrong CHK is carried out and answered
    ForeignCommand,      // commands the device does not have are answered with ACK
    ShortSetup,          // the SETUP reply lacks its last byte
    SlowReply,           // every reply starts 6 ms after the block
    ReplyGap,            // 3 ms of silence before the last word of every data reply
    NoJustReset,         // after a reset the device never says so
    JustResetAgain,      // "just reset" comes once more after the master acknowledged it
    CreditWhileDisabled, // a coin or bill offered while disabled is taken and credited
    NoOutOfSequence,     // a reader takes commands in the wrong state without a word
    ScaleZero,           // SETUP: scale factor 0
    BadDecimals,         // SETUP: 7 decimal places
    CountryNotBcd,       // SETUP: country code 1A78, not BCD
    BadLevel             // SETUP: a feature level MDB does not have for the device
};
constexpr size_t kMisbehaviours = 17;

struct MisbehaviourInfo {
    Misbehaviour what;
    const char* id;   // "bad-checksum", as the command and the switch take it
    const char* text; // what the device does
};

const std::array<MisbehaviourInfo, kMisbehaviours>& misbehaviours();
std::optional<Misbehaviour> misbehaviourNamed(const std::string& id);
const char* misbehaviourId(Misbehaviour m);
// The ids separated by ", ", for help texts and errors.
std::string misbehaviourList();

// Where a device's SETUP reply keeps the fields MDB fixes (device at its MDB address).
struct SetupFields {
    uint8_t subCommand; // a reader's SETUP config data has sub-command 00; 0xFF: none
    size_t level;
    size_t country; // two bytes, BCD
    size_t scale;
    size_t scaleBytes;
    size_t decimals;
    uint8_t badLevel; // a level MDB does not define for the device
};
std::optional<SetupFields> setupFields(uint8_t address);

// The POLL code of "just reset" for a device (changer and coin validator 0B, bill validator
// 06, reader 00).
uint8_t justResetCode(uint8_t address);

// Setup misbehaviours applied to a SETUP reply.
void spoilSetup(uint8_t address, Misbehaviour m, std::vector<uint8_t>& reply);
// A POLL reply with what a disabled device turned away made into credit: a coin sent back
// becomes one in its tube, a bill refused or tried while disabled becomes one stacked.
void creditRefused(uint8_t address, std::vector<uint8_t>& reply);

} // namespace ravlok::sim
