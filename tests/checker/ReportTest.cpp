// The check's report: XML-safe texts, money in whole units, the JUnit and text forms, the exit
// code, and the command line.
#include "checker/Report.h"
#include "checker/CheckOptions.h"
#include "checker/CheckRun.h"
#include "checker/Money.h"

#include <gtest/gtest.h>

namespace velt::mdbcheck {
namespace {

// Both are std::string and not plain pointers, so that a text can hold a NUL in the middle.
struct TextCase {
    std::string in;
    std::string out;
};

TEST(CheckReport, XmlTextEscapesAndCleans) {
    // The five characters special to XML become entities, while newline and tab stay. Other
    // control bytes, 7F and bytes outside ASCII turn into one question mark each, so the two bytes
    // of an accented e give two. The length 3 is needed, as the text would otherwise end at its
    // NUL.
    const TextCase cases[] = {
        {"plain", "plain"},
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
        {std::string("N\0L", 3), "N?L"},
        {"\x01\x1f\x7f", "???"},
        {"caf\xc3\xa9", "caf??"},
        {"two\nlines\tand tab", "two\nlines\tand tab"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(xmlText(c.in), c.out) << c.in;
}

TEST(CheckReport, MoneyInWholeUnits) {
    struct Case {
        double value;
        int decimals;
        int64_t units;
        const char* text;
    };
    // Units are rounded, not cut: 0.2f is slightly more than 0.2 as a double, yet gives 20. The
    // sign survives when the whole part is 0, so -10 units read "-0.10". Decimal places are capped
    // at 9, so 40 places turn 1 into 1000000000 units.
    const Case cases[] = {
        {0.05, 2, 5, "0.05"},        {0.2f, 2, 20, "0.20"},   {2.0, 2, 200, "2.00"},
        {500.0, 2, 50000, "500.00"}, {1.5, 1, 15, "1.5"},     {25, 0, 25, "25"},
        {0.001, 3, 1, "0.001"},      {-0.1, 2, -10, "-0.10"}, {1, 40, 1000000000, "1.000000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUnits(c.value, c.decimals), c.units) << c.value;
        // Goes back from the units with the same uncapped number of places, so both functions must
        // apply the same cap.
        EXPECT_EQ(unitsText(c.units, c.decimals), c.text) << c.units;
    }
}

// Two passed steps, one skipped and one failed, spread over three suites. The order matters to the
// exit code test, which removes the last step and then the one at index 2. The host name holds
// angle brackets so that its escaping can be seen.
CheckReport sample() {
    CheckReport r;
    r.port = "COM4";
    r.line = "COM4 = tcp:127.0.0.1:5000";
    r.startedAt = "2026-12-16T10:00:00";
    r.hostname = "station<1>";
    r.steps = {{"bus", "open COM4", Outcome::Passed, "", 0.01},
               {"change giver", "tube status", Outcome::Passed, "tubes 0:40", 0.02},
               {"change giver", "one coin dispensed from tube 0 (0.05)", Outcome::Skipped,
                "moves money: needs --allow-payout", 0},
               {"bill validator", "present on the bus", Outcome::Failed,
                "nothing answered at bus address 6", 0.3}};
    return r;
}

// The outer element counts all four steps, each suite only its own: the change giver has two
// tests, one of them skipped. The searches span several attributes, so the order in which these
// are written is checked as well.
TEST(CheckReport, JunitCountsPerSuite) {
    const std::string x = junitXml(sample());
    EXPECT_NE(x.find("<testsuites name=\"velt-mdb-check COM4\" tests=\"4\" failures=\"1\" "
                     "errors=\"0\" skipped=\"1\""),
              std::string::npos)
        << x;
    EXPECT_NE(x.find("<testsuite name=\"change giver\" tests=\"2\" failures=\"0\" errors=\"0\" "
                     "skipped=\"1\""),
              std::string::npos)
        << x;
    EXPECT_NE(x.find("<failure message=\"nothing answered at bus address 6\""), std::string::npos);
    EXPECT_NE(x.find("<skipped message=\"moves money: needs --allow-payout\"/>"),
              std::string::npos);
    EXPECT_NE(x.find("hostname=\"station&lt;1&gt;\""), std::string::npos);
    // Every suite names the line it ran on, not only the port.
    EXPECT_NE(x.find("<property name=\"line\" value=\"COM4 = tcp:127.0.0.1:5000\"/>"),
              std::string::npos)
        << x;
}

TEST(CheckReport, SummaryNamesTheFailedStep) {
    const std::string t = textSummary(sample());
    // Takes the text up to the first newline, so that nothing may stand before or after the
    // heading on its line.
    EXPECT_EQ(t.substr(0, t.find('\n')),
              "MDB device check on COM4 = tcp:127.0.0.1:5000, started 2026-12-16T10:00:00");
    EXPECT_NE(t.find("[bill validator] 0 of 1 steps passed, 1 failed, 0 skipped"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("  FAILED  present on the bus: nothing answered at bus address 6"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("RESULT: FAIL"), std::string::npos);
}

// Takes the sample apart step by step: with the failed step it gives 1, without it 0, and in a
// strict check still 1 because of the skipped step. Once that is removed too, the strict check
// gives 0.
TEST(CheckReport, ExitCode) {
    CheckReport r = sample();
    EXPECT_EQ(exitCode(r, false), 1);
    r.steps.pop_back();
    EXPECT_EQ(exitCode(r, false), 0);
    EXPECT_EQ(exitCode(r, true), 1); // a skipped step fails a strict check
    r.steps.erase(r.steps.begin() + 2);
    EXPECT_EQ(exitCode(r, true), 0);
    EXPECT_EQ(exitCode(CheckReport{}, false), 1); // nothing checked is no pass
}

// Device names become numbers, changer 1 and cv 15, and the tcp: prefix is dropped from the
// control address.
TEST(CheckOptionsTest, Parses) {
    std::string why;
    auto o = parseCheckOptions({"--check", "--port", "4", "--report", "r.xml", "--allow-payout",
                                "--insert-wait", "5", "--sim-control", "tcp:127.0.0.1:7000",
                                "--expect", "changer,cv"},
                               why);
    ASSERT_TRUE(o) << why;
    EXPECT_EQ(o->port, 4);
    EXPECT_EQ(o->reportPath, "r.xml");
    EXPECT_TRUE(o->allowPayout);
    EXPECT_EQ(o->insertWait, std::chrono::seconds(5));
    EXPECT_EQ(o->simControl, "127.0.0.1:7000");
    EXPECT_EQ(o->expected, (std::vector<int>{1, 15}));

    o = parseCheckOptions({"--port", "1"}, why);
    ASSERT_TRUE(o) << why;
    EXPECT_FALSE(o->allowPayout); // money moves only when asked
    EXPECT_FALSE(o->simulated);
    // The devices expected when --expect is not given.
    EXPECT_EQ(o->expected, (std::vector<int>{1, 6, 15}));

    o = parseCheckOptions({"--port", "sim"}, why);
    ASSERT_TRUE(o) << why;
    EXPECT_TRUE(o->simulated);
}

// Covers no arguments at all, options without their value, values out of range or unknown, and an
// unknown option. "SIMULATED" shows that only the exact word sim stands for the simulated bus. A
// single bad option refuses the whole line even when the port is good.
TEST(CheckOptionsTest, Refuses) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--port"},
        {"--port", "0"},
        {"--port", "x"},
        {"--port", "SIMULATED"},
        {"--port", "1", "--insert-wait", "0"},
        {"--port", "1", "--expect", "printer"},
        {"--port", "1", "--report"},
        {"--port", "1", "--payout"},
    };
    for (const auto& args : cases) {
        std::string why;
        EXPECT_FALSE(parseCheckOptions(args, why)) << testing::PrintToString(args);
        // The refusal must also give a reason, which is the only thing the user has to go by.
        EXPECT_FALSE(why.empty());
    }
}

} // namespace
} // namespace velt::mdbcheck
