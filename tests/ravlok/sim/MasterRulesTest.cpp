// The simulated devices judge their master: a scripted master that breaks one rule of MDB at a
// time must leave exactly that rule in the record, and one that keeps the rules none. The
// master here speaks raw 9-bit words on the simulated bus; the clock is the bus's own, moved on
// by skipTime, never waited for.
#include "sim/MasterRules.h"
#include "link/LinkTiming.h"
#include "link/Word.h"
#include "sim/DefaultSimBus.h"
#include "sim/SimBus.h"
#include "sim/SimCashlessReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ravlok;
using namespace ravlok::link;
using sim::MasterRule;

namespace {

// A master that does exactly what its script says, right or wrong.
class ScriptedMaster {
public:
    ScriptedMaster() : m_bus(sim::makeDefaultSimBus()) {}

    sim::SimBus& bus() { return *m_bus; }

    // A block as MDB wants it: address word with the mode bit, data, the CHK; the reply back.
    std::vector<Word> block(std::vector<uint8_t> bytes) {
        return words(frame(bytes, link::checksum(bytes)));
    }
    std::vector<Word> blockWithChk(std::vector<uint8_t> bytes, uint8_t chk) {
        return words(frame(bytes, chk));
    }
    // Any words at all, the reply back.
    std::vector<Word> words(std::vector<Word> out) {
        m_bus->discardInput();
        m_bus->send(out);
        return read();
    }
    void ack() { m_bus->send(std::vector<Word>{kAck}); }
    std::vector<Word> ret() {
        m_bus->send(std::vector<Word>{kRet});
        return read();
    }
    std::vector<Word> read() {
        std::vector<Word> reply;
        Word w = 0;
        while (m_bus->receive(w, kBusTiming.response) == 0) {
            reply.push_back(w);
            if (modeOf(w))
                break;
        }
        return reply;
    }
    // Block and reply, with the ACK a data reply needs.
    std::vector<Word> command(std::vector<uint8_t> bytes) {
        auto reply = block(std::move(bytes));
        if (reply.size() > 1)
            ack();
        return reply;
    }
    // A reader at 0x10 up to an open session holding 10.00.
    void openSession() {
        command({0x10});
        command({0x12});
        command({0x11, 0x00, 0x03, 0x00, 0x00, 0x00});
        command({0x14, 0x01});
        m_bus->peripheralAs<sim::SimCashlessReader>(0x10)->presentCard(1000);
        command({0x12}); // BEGIN SESSION
    }

    const sim::RuleRecorder& rules() const { return m_bus->rules(); }

private:
    static std::vector<Word> frame(const std::vector<uint8_t>& bytes, uint8_t chk) {
        std::vector<Word> w;
        for (size_t i = 0; i < bytes.size(); ++i)
            w.push_back(static_cast<Word>(bytes[i] | (i == 0 ? kModeBit : 0)));
        w.push_back(chk);
        return w;
    }
    std::unique_ptr<sim::SimBus> m_bus;
};

struct BadMaster {
    const char* what;
    MasterRule rule;
    std::function<void(ScriptedMaster&)> script;
};

const BadMaster kBadMasters[] = {
    {"a RESET sent without the mode bit after an exchange", MasterRule::ModeBit,
     [](ScriptedMaster& m) {
         m.command({0x08});
         m.words({0x008, 0x008});
     }},
    {"a mode bit on a data word inside a block", MasterRule::ModeBit,
     [](ScriptedMaster& m) {
         m.words({0x10C, 0x1FF});
     }},
    {"a POLL with a wrong CHK", MasterRule::Checksum,
     [](ScriptedMaster& m) { m.blockWithChk({0x0B}, 0x0C); }},
    {"the next block without an ACK for the reply", MasterRule::AckMissing,
     [](ScriptedMaster& m) {
         m.command({0x08});
         m.block({0x0B}); // "just reset", left unanswered
         m.block({0x09});
     }},
    {"an ACK after t-response", MasterRule::AckLate,
     [](ScriptedMaster& m) {
         m.command({0x08});
         m.block({0x0B});
         m.bus().peripheral(0x08)->onLateAck(); // what the wire measured
         m.ack();
     }},
    {"RET to a reply whose CHK was right", MasterRule::ControlWord,
     [](ScriptedMaster& m) {
         m.command({0x08});
         m.block({0x09});
         m.ret();
         m.ack();
     }},
    {"an ACK to the device's lone ACK", MasterRule::ControlWord,
     [](ScriptedMaster& m) {
         m.block({0x08});
         m.ack();
     }},
    {"VEND REQUEST to a reader not even set up", MasterRule::CommandState,
     [](ScriptedMaster& m) {
         m.command({0x13, 0x00, 0x00, 0x14, 0x00, 0x03});
     }},
    {"ESCROW with no bill held", MasterRule::CommandState,
     [](ScriptedMaster& m) {
         m.command({0x35, 0x01});
     }},
    {"DISPENSE again without asking the changer", MasterRule::MoneyRepeat,
     [](ScriptedMaster& m) {
         m.command({0x0D, 0x12});
         m.command({0x0D, 0x12});
     }},
    {"VEND SUCCESS without an approval", MasterRule::VendNotApproved,
     [](ScriptedMaster& m) {
         m.openSession();
         m.command({0x13, 0x02, 0x00, 0x03});
     }},
    {"a second VEND REQUEST while one runs", MasterRule::SecondVend,
     [](ScriptedMaster& m) {
         m.openSession();
         m.command({0x13, 0x00, 0x00, 0x14, 0x00, 0x03});
         m.command({0x13, 0x00, 0x00, 0x14, 0x00, 0x04});
     }},
    {"RESET half a second after the changer fell silent", MasterRule::EarlyReset,
     [](ScriptedMaster& m) {
         m.bus().peripheral(0x08)->setAnswering(false);
         m.block({0x0B});
         m.bus().skipTime(std::chrono::milliseconds(500));
         m.bus().peripheral(0x08)->setAnswering(true);
         m.command({0x08});
     }},
};

TEST(MasterRules, EachBadMasterLeavesItsOneRule) {
    for (const BadMaster& bad : kBadMasters) {
        SCOPED_TRACE(bad.what);
        ScriptedMaster master;
        bad.script(master);
        const auto seen = master.rules().violations();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].rule, bad.rule) << sim::ruleInfo(seen[0].rule).id << ": " << seen[0].what;
        EXPECT_FALSE(seen[0].words.empty());
    }
}

TEST(MasterRules, EveryRuleHasABadMaster) {
    for (const auto& r : sim::masterRules()) {
        bool found = false;
        for (const BadMaster& bad : kBadMasters)
            found = found || bad.rule == r.rule;
        EXPECT_TRUE(found) << r.id;
    }
}

TEST(MasterRules, AViolationNamesTheWordsExchanged) {
    ScriptedMaster master;
    master.command({0x0D, 0x12});
    master.command({0x0D, 0x12});
    const auto seen = master.rules().violations();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].device, "change giver");
    EXPECT_EQ(seen[0].words, "M->P 10D 012 01F"); // judged before the changer answers
}

// What a careful master does where the bad ones above went wrong; none of it is a violation.
TEST(MasterRules, AMasterThatKeepsTheRulesLeavesNone) {
    ScriptedMaster m;
    m.command({0x08});
    EXPECT_EQ(m.command({0x0B}), (std::vector<Word>{0x00B, 0x10B}));
    m.command({0x09});
    // A reply with a bad CHK: RET, then ACK for the good repeat.
    m.bus().peripheral(0x08)->injectFault(sim::Fault::BadChecksum);
    m.block({0x0A});
    m.ret();
    m.ack();
    // A DISPENSE, a POLL to see what came of it, the same DISPENSE again.
    m.command({0x0D, 0x12});
    m.command({0x0B});
    m.command({0x0D, 0x12});
    // A DISPENSE the changer refused with NAK may go again at once.
    m.bus().peripheral(0x08)->injectFault(sim::Fault::Nak);
    m.command({0x0D, 0x11});
    m.command({0x0D, 0x11});
    // A RESET that got no answer may go again at once: that is repeating, not curing.
    m.bus().peripheral(0x08)->setAnswering(false);
    m.block({0x08});
    m.block({0x08});
    m.bus().peripheral(0x08)->setAnswering(true);
    m.command({0x08});
    // Silent to POLL past its non-response time: now RESET is the cure.
    m.bus().peripheral(0x08)->setAnswering(false);
    m.block({0x0B});
    m.bus().skipTime(std::chrono::milliseconds(2100));
    m.bus().peripheral(0x08)->setAnswering(true);
    m.command({0x08});
    // A reader's whole vend.
    m.openSession();
    m.command({0x13, 0x00, 0x00, 0x14, 0x00, 0x03});
    m.command({0x12}); // VEND APPROVED
    m.command({0x13, 0x02, 0x00, 0x03});
    m.command({0x13, 0x04});
    m.command({0x12}); // END SESSION
    for (const auto& v : m.rules().violations())
        ADD_FAILURE() << sim::ruleInfo(v.rule).id << " " << v.device << ": " << v.what << " ["
                      << v.words << "]";
    EXPECT_EQ(m.rules().count(), 0u);
}

TEST(MasterRules, TheReportHasOneCasePerRuleFailedWhereBroken) {
    ScriptedMaster m;
    m.blockWithChk({0x0B}, 0x0C);
    const std::string xml = sim::rulesJunit(m.rules(), "rules");
    for (const auto& r : sim::masterRules()) {
        const std::string head = "name=\"" + std::string(r.id) + ": " + r.title + "\"";
        const size_t at = xml.find(head);
        ASSERT_NE(at, std::string::npos) << r.id;
        const bool failed = xml.compare(at + head.size(), 2, ">\n") == 0;
        EXPECT_EQ(failed, r.rule == MasterRule::Checksum) << r.id;
    }
    EXPECT_NE(xml.find("failures=\"1\""), std::string::npos);
    EXPECT_NE(xml.find("name=\"checksum: every block ends in its CHK\">\n      <failure"),
              std::string::npos);
    EXPECT_NE(xml.find("checksum change giver: CHK 0C where the block adds up to 0B"),
              std::string::npos);
}

} // namespace
