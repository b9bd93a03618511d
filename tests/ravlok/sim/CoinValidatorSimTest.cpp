// The simulated coin validator at the level of single blocks, as a device maker would check a
// validator against the command set: replies byte for byte, the paged settings and their commit.
#include "link/WordFramer.h"
#include "sim/SimBus.h"
#include "sim/SimCoinValidator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ravlok;

namespace {

using Bytes = std::vector<uint8_t>;
// send turns the two control answers into these one-byte values so that a step can compare every
// kind of answer as bytes; a data reply of just 00 or FF would look the same.
const Bytes kAck = {0x00};
const Bytes kNak = {0xFF};

// The framer owns the bus and the bus owns the validator, so each Rig starts with a device fresh
// from power-up.
struct Rig {
    std::unique_ptr<link::WordFramer> framer;
    Rig() {
        auto bus = std::make_unique<sim::SimBus>();
        bus->attach(std::make_unique<sim::SimCoinValidator>());
        framer = std::make_unique<link::WordFramer>(std::move(bus), link::kBusTiming);
    }
    // The reply data, kAck, kNak or {} for silence.
    Bytes send(const Bytes& request) {
        const link::Exchange ex = framer->transact(request);
        if (ex.outcome == link::Outcome::Ack)
            return kAck;
        if (ex.outcome == link::Outcome::Nak)
            return kNak;
        return ex.data;
    }
};

TEST(SimCoinValidator, AnswersTheCommandSetBlockByBlock) {
    Bytes page0 = {0x7F, 0x13, 0x00, 0x00, 0x08, 0x00, 0x3F, 0x00, 0x00};
    // Two bytes for each of the types 0 to 12, the second being the slot: type 6 gets 7, type 7
    // starts again at 1 and type 12 gets 6. Types 13 to 15 go on with 7, 1 and 2 on page 1.
    for (int t = 0; t < 13; ++t)
        page0.insert(page0.end(), {0x00, static_cast<uint8_t>(t % 7 + 1)});
    Bytes identity = {'R', 'V', 'C', '8', '4', '5',  '0',  '1', '0', '0', '0', '1',
                      '2', '3', '4', '5', 'C', 'V',  '-',  '1', '6', ' ', 'S', '8',
                      0,   0,   0,   0,   0,   0x02, 0x14, 0,   0,   0,   0};
    struct Step {
        const char* name;
        Bytes request;
        Bytes reply;
    };
    // The steps share one validator and their order matters. The page writes only fill a pending
    // record; the commit checks it and names the refused coin type, 0F for type 15. The refused
    // record stays pending, hence the same answer twice, until RESET drops it and a commit
    // succeeds.
    const Step steps[] = {
        {"just reset after power-up", {0x7B}, {0x0B}},
        {"nothing more", {0x7B}, kAck},
        {"setup", {0x79}, {0x01, 0x19, 0x78, 5, 2, 8, 8, 1, 2, 4, 10, 20,
                           40,   0,    0,    0, 0, 0, 0, 0, 0, 0, 0}},
        {"identification", {0x7F, 0x10}, identity},
        {"customer code", {0x7F, 0x11}, {0x00, 0x10}},
        {"settings page 1: slots of types 13-15", {0x7F, 0x12, 0x01}, {0, 7, 0, 1, 0, 2}},
        {"no page 2", {0x7F, 0x12, 0x02}, kNak},
        {"accept type 0 only", {0x7C, 0x00, 0x01}, kAck},
        {"write page 0 as it is", page0, kAck},
        {"write page 1 with slot 9 for type 15", {0x7F, 0x13, 0x01, 0, 7, 0, 1, 0, 9}, kAck},
        {"commit refused: type 15", {0x7F, 0x14}, {0x01, 0x0F}},
        {"commit again: the same answer", {0x7F, 0x14}, {0x01, 0x0F}},
        {"settings unchanged", {0x7F, 0x12, 0x01}, {0, 7, 0, 1, 0, 2}},
        {"RESET drops the pending record", {0x78}, kAck},
        {"commit of the settings in effect", {0x7F, 0x14}, kAck},
        {"no page 2 to write", {0x7F, 0x13, 0x02}, kNak},
        {"unknown sub-command", {0x7F, 0x00}, {}},
    };
    Rig rig;
    // EXPECT lets the run continue after a mismatch, so one wrong step can make later ones fail
    // too; look at the first name reported.
    for (const Step& s : steps)
        EXPECT_EQ(rig.send(s.request), s.reply) << s.name;
}

} // namespace
