// The simulator's controls: each command changes the device it names as the debug window's
// panel would, and a command that makes no sense changes nothing and says why.
#include "simserver/Commands.h"
#include "simserver/SimRack.h"

#include "sim/SimBillValidator.h"
#include "sim/SimCashlessReader.h"
#include "sim/SimChanger.h"
#include "sim/SimCoinValidator.h"

#include <gtest/gtest.h>

namespace velt::mdbsim {
namespace {

using ravlok::sim::SimBillValidator;
using ravlok::sim::SimChanger;
using ravlok::sim::SimCoinValidator;

// One simulator with the flags its commands act on. target is built from the members above it, so
// it has to stay last, and a command run through it shows up in rack, wire, stop and trace.
struct Rig {
    SimRack rack{RackDevices{}};
    std::atomic<bool> wire{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> trace{false};
    ControlTarget target{rack, wire, stop, &trace};
    CommandReply run(const std::string& line) { return runCommand(target, line); }
};

// seen is a plain function pointer, so its lambdas cannot capture anything and must find the
// effect through the rig alone.
struct Effect {
    const char* line;
    bool (*seen)(Rig& rig);
};

// A row is a command and the state that proves it worked. Where a command could hit the wrong
// device, the row may also look at a neighbour: "mute reader2" must leave reader 1 answering.
const Effect kEffects[] = {
    {"fill", [](Rig& r) { return r.rack.changer()->tubeFull(5); }},
    {"empty", [](Rig& r) { return r.rack.changer()->tubeCount(0) == 0; }},
    {"tube 2 7", [](Rig& r) { return r.rack.changer()->tubeCount(2) == 7; }},
    {"tube-fault 3 on", [](Rig& r) { return r.rack.changer()->tubeFaulty(3); }},
    {"mute changer", [](Rig& r) { return !r.rack.changer()->answering(); }},
    {"mute bill", [](Rig& r) { return !r.rack.billValidator()->answering(); }},
    {"mute cv", [](Rig& r) { return !r.rack.coinValidator()->answering(); }},
    {"mute reader", [](Rig& r) { return !r.rack.reader(1)->answering(); }},
    {"mute reader2",
     [](Rig& r) { return !r.rack.reader(2)->answering() && r.rack.reader(1)->answering(); }},
    {"jam", [](Rig& r) { return r.rack.billValidator()->jammed(); }},
    {"cashbox out", [](Rig& r) { return r.rack.billValidator()->cashBoxOut(); }},
    {"stacker full", [](Rig& r) { return r.rack.billValidator()->stackerFull(); }},
    {"stacker 12", [](Rig& r) { return r.rack.billValidator()->stackerCount() == 12; }},
    {"wire on", [](Rig& r) { return r.wire.load(); }},
    {"trace on", [](Rig& r) { return r.trace.load(); }},
    {"quit", [](Rig& r) { return r.stop.load(); }},
    {"misbehave bad-checksum",
     [](Rig& r) {
         // With no device named the misbehaviour goes to all peripherals, so one without it fails
         // the row.
         for (auto& p : r.rack.peripherals())
             if (!p->misbehaving(ravlok::sim::Misbehaviour::BadChecksum))
                 return false;
         return true;
     }},
    {"misbehave slow-reply bill",
     [](Rig& r) {
         // With a device named it stays there; the changer stands for the others.
         return r.rack.billValidator()->misbehaving(ravlok::sim::Misbehaviour::SlowReply) &&
                !r.rack.changer()->misbehaving(ravlok::sim::Misbehaviour::SlowReply);
     }},
};

TEST(SimCommands, EachCommandChangesWhatItNames) {
    for (const Effect& e : kEffects) {
        // Each row gets its own rig, so a muted device or a set stop flag cannot help or spoil the
        // next row.
        Rig rig;
        const CommandReply reply = rig.run(e.line);
        EXPECT_TRUE(reply.ok) << e.line << ": " << reply.error;
        EXPECT_TRUE(e.seen(rig)) << e.line;
    }
}

TEST(SimCommands, UnmuteAndJamOffUndo) {
    Rig rig;
    // The commands that set a state must be accepted first, or undoing them would show nothing.
    ASSERT_TRUE(rig.run("mute validator").ok);
    ASSERT_TRUE(rig.run("unmute validator").ok);
    EXPECT_TRUE(rig.rack.coinValidator()->answering());
    ASSERT_TRUE(rig.run("jam on").ok);
    ASSERT_TRUE(rig.run("jam off").ok);
    EXPECT_FALSE(rig.rack.billValidator()->jammed());
}

// Besides unknown words, the rows hold values just past a limit (coin 16, where types are 0-15),
// numbers with a tail (2x), missing arguments and extra ones. The extra word in "quit now" must
// keep the simulator running.
const char* const kRefused[] = {
    "coin",
    "coin 16",
    "coin -1",
    "coin 2x",
    "coin 2 3",
    "bill 99",
    "cv-coin x",
    "tube 9 1",
    "tube 0 101",
    "tube-fault 1 maybe",
    "mute",
    "mute printer",
    "jam sideways",
    "cashbox open",
    "stacker 501",
    "cv-reject 300",
    "cv-reject",
    "changer-status x",
    "bill-status x",
    "wire",
    "trace maybe",
    "frobnicate",
    "help me",
    "status now",
    "quit now",
    "dispense 12",
    // A reader takes a card only while the master has it enabled; it has not here.
    "card 5.00",
    "card 3 5.00",
    "card 1.234",
    "card x",
    "card 1 2 3",
    "remove-card 3",
    "deny 0",
    "reader-error 300",
    "reader-error",
    "mute reader3",
    "misbehave",
    "misbehave fly",
    "misbehave bad-checksum printer",
    "violations all",
};

TEST(SimCommands, NonsenseIsRefusedAndChangesNothing) {
    for (const char* line : kRefused) {
        Rig rig;
        // The formatted status serves as a snapshot: the same text after the refused line means no
        // change that status reports.
        const std::string before = formatReply(rig.run("status"));
        const CommandReply reply = rig.run(line);
        EXPECT_FALSE(reply.ok) << line;
        EXPECT_FALSE(reply.error.empty()) << line;
        EXPECT_EQ(formatReply(rig.run("status")), before) << line;
        // Checked on its own because status lists the devices and the wire, not the stop flag.
        EXPECT_FALSE(rig.stop.load()) << line;
    }
}

TEST(SimCommands, ViolationsListWhatTheMasterBrokeUntilCleared) {
    Rig rig;
    std::vector<ravlok::sim::TimedWord> reply;
    // 0x10B is the byte 0B with the ninth bit, MDB's mode bit, set to mark an address. The block's
    // sum is therefore 0B, and the 0C sent as CHK is one too high.
    for (ravlok::link::Word w : {0x10B, 0x00C}) // a POLL with a wrong CHK
        rig.rack.masterWord(w, reply);
    // The reply has three parts: a line for each violation, the total, and a count for each rule
    // that was broken. With one violation that makes three lines.
    const CommandReply listed = rig.run("violations");
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.lines.size(), 3u);
    EXPECT_EQ(listed.lines[0], "checksum change giver: CHK 0C where the block adds up to 0B "
                               "[M->P 10B 00C]");
    EXPECT_EQ(listed.lines[1], "1 violation(s)");
    // rfind with position 0 is a starts-with test, so the wording after the rule's source is left
    // open.
    EXPECT_EQ(listed.lines[2].rfind("  checksum: 1 - MDB link layer", 0), 0u) << listed.lines[2];
    EXPECT_TRUE(rig.run("violations clear").ok);
    // Clearing drops the rule counts too, leaving just the total.
    EXPECT_EQ(rig.run("violations").lines, std::vector<std::string>{"0 violation(s)"});
}

TEST(SimCommands, MisbehaveOffUndoes) {
    Rig rig;
    using ravlok::sim::Misbehaviour;
    // One kind is set on all devices and another on the changer alone, so the two forms of "off"
    // can be told apart.
    ASSERT_TRUE(rig.run("misbehave no-mode-bit").ok);
    ASSERT_TRUE(rig.run("misbehave reply-gap changer").ok);
    // Naming a kind removes that kind and leaves the changer's reply-gap; the bare "misbehave off"
    // below removes what is left.
    EXPECT_TRUE(rig.run("misbehave off no-mode-bit").ok);
    EXPECT_FALSE(rig.rack.billValidator()->misbehaving(Misbehaviour::NoModeBit));
    EXPECT_TRUE(rig.rack.changer()->misbehaving(Misbehaviour::ReplyGap));
    EXPECT_TRUE(rig.run("misbehave off").ok);
    EXPECT_FALSE(rig.rack.changer()->misbehaving(Misbehaviour::ReplyGap));
    const CommandReply list = rig.run("misbehave list");
    ASSERT_FALSE(list.lines.empty());
    EXPECT_EQ(list.lines[0], "bad-checksum: every data reply ends in a wrong CHK");
}

TEST(SimCommands, DeviceNotOnTheBusIsNamed) {
    // A rack without a bill validator. The target is also built without a trace flag, which is
    // optional.
    SimRack rack{RackDevices{true, false, false}};
    std::atomic<bool> wire{false};
    std::atomic<bool> stop{false};
    ControlTarget target{rack, wire, stop};
    const CommandReply reply = runCommand(target, "bill 1");
    EXPECT_FALSE(reply.ok);
    // The error has to name the missing device, so that it is not mistaken for a bad argument.
    EXPECT_NE(reply.error.find("no bill validator"), std::string::npos) << reply.error;
    EXPECT_FALSE(runCommand(target, "mute bill").ok);
}

TEST(SimCommands, HelpListsEveryCommandOnce) {
    Rig rig;
    const CommandReply help = rig.run("help");
    ASSERT_TRUE(help.ok);
    // Help gives one line for each command in the order of commands(), which lets line i be
    // checked against command i.
    ASSERT_EQ(help.lines.size(), commands().size());
    for (size_t i = 0; i < commands().size(); ++i)
        EXPECT_EQ(help.lines[i].rfind(commands()[i].name, 0), 0u) << help.lines[i];
    EXPECT_TRUE(rig.run("help changer-status").ok);
    EXPECT_TRUE(rig.run("help bill-status").ok);
}

TEST(SimCommands, RepliesEndInOkOrError) {
    Rig rig;
    EXPECT_EQ(formatReply(rig.run("coin 1")), "ok\n");
    // Blank lines and comments count as successful commands with no output, so a script may
    // contain them.
    EXPECT_EQ(formatReply(rig.run("")), "ok\n");
    EXPECT_EQ(formatReply(rig.run("# a comment")), "ok\n");
    EXPECT_EQ(formatReply(rig.run("coin 77")), "error: a coin type is 0-15\n");
}

TEST(SimCommands, StatusKeepsTheDisplayToOneLine) {
    // The master writes the changer's display; what it wrote must not break the reply's lines.
    Rig rig;
    const CommandReply status = rig.run("status");
    for (const std::string& line : status.lines)
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // A line break inside the display text would pass for an extra line of the reply; the fixed
    // count guards the same rule from the other side.
    EXPECT_EQ(status.lines.size(), 6u); // five devices and the wire
}

} // namespace
} // namespace velt::mdbsim
