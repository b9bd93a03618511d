/*
 * Checks how a recorded MDB exchange is put back into the order the words had on the wire. A
 * master entry can carry, behind its command block, the answers the master sent later; the code
 * under test splits these off and lets them out after the reply they belong to. The tests build
 * entries with entry(), pass them through feed() and compare the result as text made by rows().
 * The first test covers finding the end of the block alone, the second whole exchanges in one
 * batch, and the last what is kept between batches.
 */
#include "debugwin/WireOrder.h"
#include "debugwin/TraceText.h"

#include <gtest/gtest.h>

using namespace ravlok::debugwin;
using ravlok::link::TraceEntry;
using ravlok::link::Word;
using Dir = TraceEntry::Direction;

namespace {

// The text is the same for each entry, so a test can check that a split-off answer takes over the
// text of its command.
TraceEntry entry(Dir direction, std::vector<Word> words, std::string outcome = {},
                 uint64_t timeUs = 0) {
    TraceEntry e;
    e.direction = direction;
    e.words = std::move(words);
    e.outcome = std::move(outcome);
    e.timeUs = timeUs;
    e.text = "changer POLL";
    return e;
}

// "M->P 10B 00B", "P->M 00B 10B data": direction, words, outcome.
std::vector<std::string> rows(const std::vector<TraceEntry>& entries) {
    std::vector<std::string> out;
    for (const TraceEntry& e : entries) {
        // The space stays even when there are no words: a silent reply reads "P->M  timeout" with
        // two spaces, a bare note "note " with one at the end.
        std::string row = std::string(directionText(e.direction)) + " " + wordsText(e.words);
        if (!e.outcome.empty())
            row += " " + e.outcome;
        out.push_back(row);
    }
    return out;
}

} // namespace

TEST(WireOrder, BlockEndsAtItsChecksumBeforeTheMastersAnswers) {
    // block is the number of words up to and including the checksum. In the fifth case 0F + 02 =
    // 11 would end the block at three words, but 022 follows; 0F + 02 + 11 = 22 then ends it at
    // four, with 000 left as the answer.
    struct Case {
        std::vector<Word> words;
        size_t block;
    } cases[] = {
        {{0x10B, 0x00B}, 2},
        {{0x10B, 0x00B, 0x000}, 2},
        {{0x10B, 0x00B, 0x0AA, 0x0FF}, 2},
        {{0x10F, 0x000, 0x00F, 0x000}, 3},
        // 0x11 is the sum of the bytes before it, but what follows is no answer
        {{0x10F, 0x002, 0x011, 0x022, 0x000}, 4},
        {{0x10B, 0x00B, 0x000, 0x000, 0x000}, 5}, // more than RET and ACK: not split
        {{0x000}, 1},                             // no address byte
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blockLength(c.words), c.block) << wordsText(c.words);
}

TEST(WireOrder, TransactionsComeOutAsOnTheWire) {
    // A reply entry can hold two tries, each ended by a word with 0x100 set. In 00B 1FF 00B 10B
    // the first try ends in FF where the sum is 0B, so it comes out as a bad checksum and the RET
    // goes behind it; the entry's own outcome goes to the last try.
    struct Case {
        const char* name;
        std::vector<TraceEntry> in;
        std::vector<std::string> out;
    } cases[] = {
        {"ACK only",
         {entry(Dir::MasterToPeripheral, {0x108, 0x008}),
          entry(Dir::PeripheralToMaster, {0x100}, "ACK")},
         {"M->P 108 008", "P->M 100 ACK"}},
        {"data, ACKed",
         {entry(Dir::MasterToPeripheral, {0x10B, 0x00B, 0x000}),
          entry(Dir::PeripheralToMaster, {0x00B, 0x10B}, "data")},
         {"M->P 10B 00B", "P->M 00B 10B data", "M->P 000 ACK"}},
        {"bad CHK, RET, then good",
         {entry(Dir::MasterToPeripheral, {0x10B, 0x00B, 0x0AA, 0x000}),
          entry(Dir::PeripheralToMaster, {0x00B, 0x1FF, 0x00B, 0x10B}, "data")},
         {"M->P 10B 00B", "P->M 00B 1FF bad checksum", "M->P 0AA RET", "P->M 00B 10B data",
          "M->P 000 ACK"}},
        {"bad CHK twice",
         {entry(Dir::MasterToPeripheral, {0x10B, 0x00B, 0x0AA, 0x0FF}),
          entry(Dir::PeripheralToMaster, {0x00B, 0x1FF, 0x00B, 0x1FF}, "bad checksum")},
         {"M->P 10B 00B", "P->M 00B 1FF bad checksum", "M->P 0AA RET", "P->M 00B 1FF bad checksum",
          "M->P 0FF NAK"}},
        {"RET answered by silence",
         {entry(Dir::MasterToPeripheral, {0x10B, 0x00B, 0x0AA}),
          entry(Dir::PeripheralToMaster, {0x00B, 0x1FF}, "timeout")},
         {"M->P 10B 00B", "P->M 00B 1FF bad checksum", "M->P 0AA RET", "P->M  timeout"}},
        {"answer without its reply entry goes out before the next entry",
         {entry(Dir::MasterToPeripheral, {0x10B, 0x00B, 0x000}), entry(Dir::Note, {})},
         {"M->P 10B 00B", "M->P 000 ACK", "note "}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so an answer still held from one case cannot turn up in the
        // next.
        WireOrder order;
        EXPECT_EQ(rows(order.feed(c.in)), c.out) << c.name;
    }
}

TEST(WireOrder, AnswerWaitsForAReplyThatComesInTheNextBatch) {
    WireOrder order;
    const auto first = order.feed({entry(Dir::MasterToPeripheral, {0x10B, 0x00B, 0x000}, {}, 10)});
    EXPECT_EQ(rows(first), std::vector<std::string>{"M->P 10B 00B"});
    const auto second = order.feed({entry(Dir::PeripheralToMaster, {0x00B, 0x10B}, "data", 20)});
    EXPECT_EQ(rows(second), (std::vector<std::string>{"P->M 00B 10B data", "M->P 000 ACK"}));
    EXPECT_EQ(second[1].timeUs, 20u); // the ACK went out after the reply
    EXPECT_EQ(second[1].text, "changer POLL");

    // After a reset the held answer is forgotten.
    order.feed({entry(Dir::MasterToPeripheral, {0x10B, 0x00B, 0x000})});
    order.reset();
    // A second row with 000 here would be the answer from before the reset.
    EXPECT_EQ(rows(order.feed({entry(Dir::PeripheralToMaster, {0x100}, "ACK")})),
              std::vector<std::string>{"P->M 100 ACK"});
}
