/*
 * Describes the faults a simulated device can be told to commit, and carries out those that only
 * need reply bytes changed. Names are turned into enum values and back through one table. The byte
 * changes work in place on a reply the caller has already built: one spoils fields of a SETUP
 * reply with the help of a layout table, the other turns refused money in a POLL reply into
 * credit. Nothing here keeps state between calls, and addresses are cut to their upper five bits
 * first.
 */
#include "sim/Misbehave.h"

namespace ravlok::sim {
namespace {

// misbehaviourId indexes this by enum value, so the entries must stand in the order of the
// Misbehaviour enum.
const std::array<MisbehaviourInfo, kMisbehaviours> kList = {{
    {Misbehaviour::BadChecksum, "bad-checksum", "every data reply ends in a wrong CHK"},
    {Misbehaviour::NoModeBit, "no-mode-bit", "the last word of a data reply lacks its mode bit"},
    {Misbehaviour::RetChanged, "ret-changed", "the answer to RET is not the reply it repeats"},
    {Misbehaviour::ForgetUnacked, "forget-unacked",
     "POLL data the master did not acknowledge is dropped, not sent again"},
    {Misbehaviour::AnswerBadChecksum, "answer-bad-checksum",
     "a block with a wrong CHK is carried out and answered"},
    {Misbehaviour::ForeignCommand, "foreign-command",
     "commands the device does not have are answered with ACK"},
    {Misbehaviour::ShortSetup, "short-setup", "the SETUP reply lacks its last byte"},
    {Misbehaviour::SlowReply, "slow-reply", "every reply starts 6 ms after the block"},
    {Misbehaviour::ReplyGap, "reply-gap",
     "3 ms of silence before the last word of every data reply"},
    {Misbehaviour::NoJustReset, "no-just-reset", "after a reset the device never says so"},
    {Misbehaviour::JustResetAgain, "just-reset-again",
     "\"just reset\" comes again after the master acknowledged it"},
    {Misbehaviour::CreditWhileDisabled, "credit-while-disabled",
     "a coin or bill offered while disabled is taken and credited"},
    {Misbehaviour::NoOutOfSequence, "no-out-of-sequence",
     "a reader takes commands in the wrong state without COMMAND OUT OF SEQUENCE"},
    {Misbehaviour::ScaleZero, "scale-zero", "SETUP says scale factor 0"},
    {Misbehaviour::BadDecimals, "bad-decimals", "SETUP says 7 decimal places"},
    {Misbehaviour::CountryNotBcd, "country-not-bcd", "SETUP says country code 1A78, not BCD"},
    {Misbehaviour::BadLevel, "bad-level", "SETUP says a feature level MDB does not define"},
}};

// The SETUP layouts: changer (level, country, scale, decimals), bill validator (scale in two
// bytes), our coin validator (the changer's shape), a reader's READER CONFIG DATA (code first).
struct Layout {
    // Compared with an address whose low three bits were cleared, so those bits must be 0 here.
    uint8_t address;
    SetupFields fields;
};
// Offsets count from the first byte of the reply. The changer's decimals stand at 4; the bill
// validator's two-byte scale moves them to 5, and so does the code byte in front of a reader's
// data.
const Layout kLayouts[] = {
    {0x08, {0xFF, 0, 1, 3, 1, 4, 9}}, {0x30, {0xFF, 0, 1, 3, 2, 5, 9}},
    {0x78, {0xFF, 0, 1, 3, 1, 4, 9}}, {0x10, {0x00, 1, 2, 4, 1, 5, 9}},
    {0x60, {0x00, 1, 2, 4, 1, 5, 9}},
};

} // namespace

const std::array<MisbehaviourInfo, kMisbehaviours>& misbehaviours() {
    return kList;
}

// Needs the exact id, in lower case and without blanks. makeDefaultSimBus splits its list at
// commas without trimming and skips names that give nullopt, so an entry with a leading blank has
// no effect.
std::optional<Misbehaviour> misbehaviourNamed(const std::string& id) {
    for (const auto& m : kList)
        if (id == m.id)
            return m.what;
    return std::nullopt;
}

const char* misbehaviourId(Misbehaviour m) {
    return kList[static_cast<size_t>(m)].id;
}

std::string misbehaviourList() {
    std::string out;
    for (const auto& m : kList)
        out += (out.empty() ? "" : ", ") + std::string(m.id);
    return out;
}

// The low three bits of an MDB address byte hold the command, so a whole command byte works as
// well: 0x31 is looked up as 0x30.
std::optional<SetupFields> setupFields(uint8_t address) {
    for (const Layout& l : kLayouts)
        if (l.address == (address & 0xF8))
            return l.fields;
    return std::nullopt;
}

// The POLL reply byte for "just reset" differs by device kind. The changer and the coin validator
// share the default, 0x0B.
uint8_t justResetCode(uint8_t address) {
    switch (address & 0xF8) {
    case 0x30:
        return 0x06;
    case 0x10:
    case 0x60:
        return 0x00;
    default:
        return 0x0B;
    }
}

// Leaves the reply as it is for an address without a layout and for misbehaviours that do not
// concern SETUP fields.
void spoilSetup(uint8_t address, Misbehaviour m, std::vector<uint8_t>& reply) {
    const auto f = setupFields(address);
    if (!f)
        return;
    // Skips offsets past the end, so a reply that is too short keeps its length and is not written
    // out of bounds.
    auto set = [&](size_t at, uint8_t value) {
        if (at < reply.size())
            reply[at] = value;
    };
    switch (m) {
    case Misbehaviour::ScaleZero:
        // Both bytes of a bill validator's scale must go to 0; one left over could still make a
        // valid scale.
        for (size_t i = 0; i < f->scaleBytes; ++i)
            set(f->scale + i, 0);
        break;
    case Misbehaviour::BadDecimals:
        set(f->decimals, 7);
        break;
    // The A in 0x1A is no decimal digit, which is enough to break BCD.
    case Misbehaviour::CountryNotBcd:
        set(f->country, 0x1A);
        set(f->country + 1, 0x78);
        break;
    case Misbehaviour::BadLevel:
        set(f->level, f->badLevel);
        break;
    default:
        break;
    }
}

// Rewrites refusals as if the money had been taken; replies of other device kinds stay unchanged.
void creditRefused(uint8_t address, std::vector<uint8_t>& reply) {
    const uint8_t base = address & 0xF8;
    if (base == 0x30) {
        for (uint8_t& b : reply) {
            // The low four bits are the bill type and are kept: 0xC3, type 3 rejected, becomes
            // 0x83, type 3 stacked.
            if ((b & 0xF0) == 0xC0) // disabled bill rejected
                b = static_cast<uint8_t>(0x80 | (b & 0x0F));
            else if ((b & 0xE0) == 0x40) // attempts while disabled
                b = 0x80;
        }
        return;
    }
    if (base != 0x08 && base != 0x78)
        return;
    // Coin events: 1yyy xxxx and 01yy xxxx take two bytes, the rest one.
    for (size_t i = 0; i < reply.size(); ++i) {
        const uint8_t b = reply[i];
        // The coin type in the low four bits stays: 0x72 becomes 0x52. Both are two-byte events,
        // so the length test below holds for the old value too.
        if ((b & 0xF0) == 0x70)
            reply[i] = static_cast<uint8_t>(0x50 | (b & 0x0F)); // returned -> to its tube
        // Steps over the event's second byte, which is data: a 0x72 there would otherwise be taken
        // for a returned coin and changed.
        if ((b & 0x80) || (b & 0xC0) == 0x40)
            ++i;
    }
}

} // namespace ravlok::sim
