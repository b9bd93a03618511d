// velt-mdb-check --conformance against the built-in simulated devices: all pass as they are, and
// each misbehaviour a device can be switched to fails exactly the step that checks its rule, with
// the explanation a builder reads. The devices come with the misbehaviour from the environment,
// as for a check run from the command line.
#include "checker/CheckLine.h"
#include "checker/CheckOptions.h"
#include "checker/CheckRun.h"
#include "checker/SetupRules.h"

#include "sim/Misbehave.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

using namespace velt::mdbcheck;

namespace {

// The names must match the suites of the report letter for letter, as the tests compare whole
// sets. The suite "bus" is left out because it stands for the line and not for a device.
const std::set<std::string> kAll = {"change giver", "cashless reader", "bill validator",
                                    "cashless reader 2", "coin validator"};
// For a rule that is tested on these three only: money put in while the device is disabled.
const std::set<std::string> kCoinsAndBills = {"change giver", "bill validator", "coin validator"};
// For a rule that is tested on the readers only: the answer to a command in the wrong state.
const std::set<std::string> kReaders = {"cashless reader", "cashless reader 2"};

// One misbehaviour, the only step it may fail and the devices where it must fail. In a suite that
// is not listed, the same step has to pass or be absent.
struct Row {
    const char* misbehave;
    const char* step;
    std::set<std::string> suites; // the devices where the step fails
    // Only a part of the message, chosen so that it fits each device of the row. The scale factor
    // text, for one, stops before the byte number because that differs between devices.
    const char* says;             // in the step's message
};

// Two rows may share a step when its rule can be broken in two ways: JUST RESET can be missing or
// can come twice, and the message tells which. The row for foreign commands leaves out the bill
// validator, so a failure there would fail the test.
const Row kRows[] = {
    {"bad-checksum", "reply checksum", kAll, "where the data adds up to"},
    {"no-mode-bit", "mode bit on the last word only", kAll,
     "ends without the mode bit; the master cannot tell where it ends"},
    {"ret-changed", "RET brings the same reply", kAll, "; after RET "},
    {"forget-unacked", "POLL data not acknowledged comes again", kAll,
     "where MDB wants the same data again"},
    {"answer-bad-checksum", "no answer to a block with a bad checksum", kAll,
     "MDB wants silence or NAK"},
    {"foreign-command",
     "silent at commands it does not own",
     {"change giver", "cashless reader", "cashless reader 2", "coin validator"},
     ", none of its own, brought 100; MDB wants silence"},
    {"short-setup", "reply lengths", kAll, "MDB wants"},
    {"slow-reply", "time to the first word of a reply", kAll, "MDB wants at most 5 ms"},
    {"reply-gap", "gaps between the words of a reply", kAll, "MDB wants at most 1 ms"},
    {"no-just-reset", "JUST RESET after RESET, and only once", kAll,
     "after RESET the POLL brought 100; MDB wants \"just reset\""},
    {"just-reset-again", "JUST RESET after RESET, and only once", kAll,
     "came again after it was acknowledged"},
    {"credit-while-disabled", "nothing credited while disabled", kCoinsAndBills,
     "MDB wants it sent back uncredited"},
    {"no-out-of-sequence", "OUT OF SEQUENCE for a command in the wrong state", kReaders,
     "MDB wants COMMAND OUT OF SEQUENCE (0B)"},
    {"scale-zero", "setup data: scale factor", kAll,
     "says scale factor 0 (byte Z"}, // Z4, Z4-Z5 or Z5 (a reader)
    {"bad-decimals", "setup data: decimal places", kAll, "7 decimal places (byte Z"},
    {"country-not-bcd", "setup data: country code", kAll, "says country code 1A78 (bytes Z"},
    {"bad-level", "setup data: feature level", kAll, "feature level 9"},
};

class Conformance : public testing::Test {
protected:
    // No port map is written into the folder, so --port sim finds a simulated line whatever the
    // user's own settings say.
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("velt-conformance-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
        m_options.simulated = true; // --port sim
        m_options.conformance = true;
        // The command line expects only 1, 6 and 15 unless told otherwise, so 2 and 12 have to be
        // named here to have all five devices checked.
        m_options.expected = {1, 2, 6, 12, 15};
    }
    // The variable must go, or the devices of the next test in this process would still misbehave.
    void TearDown() override {
        ::unsetenv("VELT_SIM_MISBEHAVE");
        std::filesystem::remove_all(m_dir);
    }

    // Runs a whole check with the given misbehaviours and returns its report. The text may hold
    // several, separated by commas; an empty one removes the variable. It has to be set before
    // runCheck, as the simulated devices take their misbehaviour from the environment.
    CheckReport check(const std::string& misbehave) {
        if (misbehave.empty())
            ::unsetenv("VELT_SIM_MISBEHAVE");
        else
            ::setenv("VELT_SIM_MISBEHAVE", misbehave.c_str(), 1);
        std::string why;
        const auto line = chooseLine(m_options, why);
        EXPECT_TRUE(line) << why;
        // The report is judged from the returned value, so the printed progress goes to /dev/null.
        std::FILE* quiet = std::fopen("/dev/null", "w");
        CheckReport r = runCheck(m_options, *line, quiet);
        std::fclose(quiet);
        return r;
    }

    std::filesystem::path m_dir;
    CheckOptions m_options;
};

TEST_F(Conformance, TheBuiltInDevicesPassEveryStep) {
    const CheckReport r = check("");
    std::set<std::string> suites;
    for (const StepResult& s : r.steps) {
        EXPECT_EQ(s.outcome, Outcome::Passed) << s.suite << ": " << s.name << ": " << s.message;
        suites.insert(s.suite);
    }
    // The bus suite has passed like the others but is no device, so it is taken out before the
    // comparison. Comparing whole sets then catches a missing device as well as an unexpected one.
    suites.erase("bus");
    EXPECT_EQ(suites, kAll);
    // Every step cites its rule, also when it passed.
    for (const StepResult& s : r.steps) {
        // Opening the line and finding a device are not MDB rules, so these steps have none to
        // cite.
        if (s.suite != "bus" && s.name != "present on the bus") {
            EXPECT_NE(s.message.find(". Rule: MDB "), std::string::npos) << s.name;
        }
    }
}

// A row is met only if no other step fails, the message holds the expected words, and the failing
// suites are exactly those listed.
TEST_F(Conformance, EachMisbehaviourFailsExactlyItsStep) {
    std::set<std::string> covered;
    for (const Row& row : kRows) {
        // Adds the misbehaviour's name to the failures below, as the expectations themselves do
        // not show which row they belong to.
        SCOPED_TRACE(row.misbehave);
        covered.insert(row.misbehave);
        const CheckReport r = check(row.misbehave);
        std::set<std::string> failedIn;
        for (const StepResult& s : r.steps) {
            if (s.outcome != Outcome::Failed)
                continue;
            EXPECT_EQ(s.name, row.step) << s.suite << ": " << s.message;
            EXPECT_NE(s.message.find(row.says), std::string::npos) << s.message;
            failedIn.insert(s.suite);
        }
        // If a misbehaviour went unnoticed, this set would be empty and the row would fail here,
        // since the loop above would have had nothing to compare.
        EXPECT_EQ(failedIn, row.suites);
    }
    // Ties the table to the simulator: a misbehaviour added there without a row here fails this
    // test.
    for (const auto& m : ravlok::sim::misbehaviours())
        EXPECT_TRUE(covered.count(m.id)) << m.id << " has no row";
}

TEST_F(Conformance, SetupDataIsExplainedForThoseWhoBuildTheDevice) {
    // Two misbehaviours in one run: each spoils a different setup field, so both steps fail and
    // explain themselves independently.
    const CheckReport r = check("scale-zero,country-not-bcd");
    std::string scale;
    std::string country;
    for (const StepResult& s : r.steps) {
        if (s.suite == "change giver" && s.name == "setup data: scale factor")
            scale = s.message;
        if (s.suite == "change giver" && s.name == "setup data: country code")
            country = s.message;
    }
    // The full text is compared because its wording is what the builder relies on. A change to the
    // explanation of this rule has to be repeated here.
    EXPECT_EQ(scale,
              "The changer says scale factor 0 (byte Z4). Every amount on the bus is multiplied by "
              "it, so a controller computes 0.00 for every coin, bill or price: it credits "
              "nothing, or calls the device faulty and resets it again and again. Set it to the "
              "smallest step of the amounts in the currency's smallest unit, for example 5 for "
              "coins from 0.05 with 2 decimal places. Rule: MDB SETUP reply, scale factor and "
              "money");
    // In BCD each hex digit must be 0 to 9; the A in 1A78 is not.
    EXPECT_NE(country.find("1A78 (bytes Z2-Z3), which is not BCD"), std::string::npos) << country;
}

// The setup fields judged alone, as a table: the edges of each rule.
TEST(SetupRules, FieldsAtTheirEdges) {
    // The facts are, in order, the device, its feature level, country code, scale factor and
    // decimal places. Only the field named by the step is judged, so the others just hold
    // plausible values.
    struct Case {
        SetupFacts facts;
        const char* step;
        bool ok;
    };
    // Most cases come in pairs on both sides of an edge: level 2 passes for a changer and 1 does
    // not, and 4 decimal places pass while 5 do not. The country code depends on more than its
    // digits: FFFF passes for a reader of level 2 but fails at level 3, and fails for a changer.
    const Case cases[] = {
        {{Device::Changer, 2, 0x1978, 5, 2}, "setup data: feature level", true},
        {{Device::Changer, 1, 0x1978, 5, 2}, "setup data: feature level", false},
        {{Device::BillValidator, 1, 0x1978, 100, 2}, "setup data: feature level", true},
        {{Device::BillValidator, 3, 0x1978, 100, 2}, "setup data: feature level", false},
        {{Device::Reader, 3, 0x1978, 1, 2}, "setup data: feature level", true},
        {{Device::Reader, 0, 0x1978, 1, 2}, "setup data: feature level", false},
        {{Device::Changer, 3, 0x1978, 1, 2}, "setup data: scale factor", true},
        {{Device::BillValidator, 1, 0x1978, 0, 2}, "setup data: scale factor", false},
        {{Device::Changer, 3, 0x1978, 5, 4}, "setup data: decimal places", true},
        {{Device::Changer, 3, 0x1978, 5, 5}, "setup data: decimal places", false},
        {{Device::Changer, 3, 0x0001, 5, 2}, "setup data: country code", true},
        {{Device::Changer, 3, 0x1840, 5, 2}, "setup data: country code", true},
        {{Device::Changer, 3, 0x19A8, 5, 2}, "setup data: country code", false},
        {{Device::Changer, 3, 0xFFFF, 5, 2}, "setup data: country code", false},
        {{Device::Reader, 2, 0xFFFF, 1, 2}, "setup data: country code", true},
        {{Device::Reader, 3, 0xFFFF, 1, 2}, "setup data: country code", false},
    };
    for (const Case& c : cases) {
        for (const SetupRule& r : setupRules()) {
            // Rules are found by their step text, so the text in the table must equal the rule's
            // own exactly for the case to be judged.
            if (std::string(r.step) != c.step)
                continue;
            const FieldVerdict v = r.judge(c.facts);
            EXPECT_EQ(v.ok, c.ok) << c.step << " " << v.seen;
            // The explanation is empty exactly when the field is in order, so it can be used only
            // for a failed verdict.
            EXPECT_EQ(v.explanation.empty(), c.ok) << v.explanation;
        }
    }
}

TEST(SetupRules, DecimalsNameTheLargestAmountThatFits) {
    // Index 2 must stay the rule for decimal places. The largest amount in the text is 255 x 5 =
    // 1275 units, which with 7 decimal places is 0.0001275.
    const FieldVerdict v = setupRules()[2].judge({Device::Changer, 3, 0x1978, 5, 7});
    EXPECT_NE(v.explanation.find("255 x 5, is 0.0001275"), std::string::npos) << v.explanation;
}

} // namespace
