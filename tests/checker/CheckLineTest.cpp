// Which line a check runs on, taken from the port map before anything opens, and how the steps
// of a device end once the line has failed.
#include "checker/CheckLine.h"
#include "checker/CheckOptions.h"
#include "checker/Steps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

namespace velt::mdbcheck {
namespace {

namespace fs = std::filesystem;

// A settings folder of its own, with or without a port map.
class CheckLineTest : public testing::Test {
protected:
    // The process id and the test name keep folders apart when tests run at the same time.
    // Pointing XDG_CONFIG_HOME there makes chooseLine read the test's port map and not the user's
    // own.
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("velt-checkline-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
        // The value is copied because the setenv below may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_old = old;
        ::setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_old)
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(m_dir);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when chooseLine reads it. A second call replaces the whole map.
    void portMap(const std::string& text) { std::ofstream(m_dir / "Ravlok32.ini") << text; }
    std::string mapPath() const { return (m_dir / "Ravlok32.ini").string(); }

    static CheckOptions port(int n) {
        CheckOptions o;
        o.port = n;
        return o;
    }
    static CheckOptions sim() {
        CheckOptions o;
        o.simulated = true;
        return o;
    }

    fs::path m_dir;
    // Empty when the variable was not set at all, which TearDown must tell from a variable set to
    // an empty text: the one is unset again, the other restored.
    std::optional<std::string> m_old;
};

// Four ways to have no line for COM9: no file, only another port listed, the entry in another
// section, and the entry commented out with a semicolon. The refusal has to say where the entry
// belongs and offer --port sim as the way to do without one.
TEST_F(CheckLineTest, APortWithoutALineIsRefusedNamingTheFileAndSection) {
    struct Case {
        const char* map; // null: no file at all
        int port;
    };
    const Case cases[] = {
        {nullptr, 9},
        {"[Ports]\nCOM1=uart:/dev/ttyS0\n", 9},
        {"[Other]\nCOM9=uart:/dev/ttyS0\n", 9},
        {"[Ports]\n;COM9=uart:/dev/ttyS0\n", 9},
    };
    for (const Case& c : cases) {
        // Removes the map of the case before, so a null map really means no file. Removing a file
        // that is not there is no error.
        fs::remove(mapPath());
        if (c.map)
            portMap(c.map);
        // A new text for each case, so that words left by an earlier refusal cannot satisfy the
        // checks.
        std::string why;
        EXPECT_FALSE(chooseLine(port(c.port), why)) << (c.map ? c.map : "no file");
        EXPECT_NE(why.find("COM9"), std::string::npos) << why;
        EXPECT_NE(why.find("[Ports]"), std::string::npos) << why;
        EXPECT_NE(why.find(mapPath()), std::string::npos) << why;
        EXPECT_NE(why.find("--port sim"), std::string::npos) << why;
    }
}

// The port is listed, but its kind "serial" is not accepted. The message quotes the entry with
// blanks around the equals sign, although the file has none.
TEST_F(CheckLineTest, AnEntryThatCannotBeUsedIsRefused) {
    portMap("[Ports]\nCOM2=serial:/dev/ttyS0\n");
    std::string why;
    EXPECT_FALSE(chooseLine(port(2), why));
    EXPECT_NE(why.find("COM2 = serial:/dev/ttyS0"), std::string::npos) << why;
    EXPECT_NE(why.find("[Ports]"), std::string::npos) << why;
}

// Blanks around the equals sign make no difference: both spellings come out as "COM2 = ...". A
// port mapped to sim counts as simulated although it was asked for by number, and its text says
// so.
TEST_F(CheckLineTest, MappedPortsNameTheirLine) {
    portMap("[Ports]\nCOM2 = uart:/dev/ttyS0\nCOM3=sim\nCOM4=tcp:127.0.0.1:5000\n");
    struct Case {
        int port;
        bool simulated;
        const char* text;
    };
    const Case cases[] = {
        {2, false, "COM2 = uart:/dev/ttyS0"},
        {3, true, "simulated bus (COM3 = sim)"},
        {4, false, "COM4 = tcp:127.0.0.1:5000"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto line = chooseLine(port(c.port), why);
        // ASSERT rather than EXPECT, as the lines below dereference the result.
        ASSERT_TRUE(line) << why;
        EXPECT_EQ(line->port, c.port);
        EXPECT_EQ(line->simulated, c.simulated);
        EXPECT_EQ(line->text, c.text);
    }
}

TEST_F(CheckLineTest, SimTakesAPortThatLeadsToTheSimulatedBus) {
    std::string why;
    // With --port sim a missing map is no obstacle, whereas a port asked for by number is refused
    // without an entry.
    auto line = chooseLine(sim(), why); // no port map at all
    ASSERT_TRUE(line) << why;
    EXPECT_TRUE(line->simulated);
    EXPECT_EQ(line->text, "simulated bus");

    // COM1 and COM2 lead to real lines: the simulated bus is reached through COM3.
    portMap("[Ports]\nCOM1=uart:/dev/ttyS0\nCOM2=tcp:10.0.0.1:5000\n");
    line = chooseLine(sim(), why);
    ASSERT_TRUE(line) << why;
    EXPECT_EQ(line->port, 3);

    // With COM1 to COM255 all on real lines, no port is left for the simulated bus. The choice is
    // then refused rather than going against an entry of the map.
    std::string all = "[Ports]\n";
    for (int n = 1; n <= 255; ++n)
        all += "COM" + std::to_string(n) + "=uart:/dev/ttyS0\n";
    portMap(all);
    EXPECT_FALSE(chooseLine(sim(), why));
    EXPECT_NE(why.find("sim"), std::string::npos) << why;
}

// The return value of run tells whether the step passed, and each outcome is added to the shared
// report. The counter goes up inside the step bodies, so it shows which of them were really
// called.
TEST(CheckSteps, AfterTheLineFailsTheDeviceIsSkippedWithOneFailure) {
    CheckReport report;
    std::FILE* out = std::fopen("/dev/null", "w");
    ASSERT_NE(out, nullptr);
    Steps steps("change giver", report, out);
    int ran = 0;
    EXPECT_TRUE(steps.run("open", [&] { return ++ran, Verdict::pass(); }));
    // A failure of another kind leaves the following steps running.
    EXPECT_FALSE(steps.run("tube status", [&] { return ++ran, Verdict::fail("tube 3 faulty"); }));
    EXPECT_FALSE(steps.run("coin type 0", [&] {
        ++ran;
        // This note, not the failed verdict or its wording, is what stops the following steps. The
        // tube fault above failed as well, yet the next step ran.
        noteLineFailure();
        return Verdict::fail("The connection to the bus interface failed (code 17)");
    }));
    EXPECT_FALSE(steps.run("coin type 1", [&] { return ++ran, Verdict::pass(); }));
    EXPECT_FALSE(steps.run("close", [&] { return ++ran, Verdict::pass(); }));
    // Open, tube status and coin type 0 ran. Coin type 1 and close were reported without their
    // bodies being called, so even closing is left out once the line is gone.
    EXPECT_EQ(ran, 3);

    // Another device starts afresh.
    Steps next("coin validator", report, out);
    EXPECT_TRUE(next.run("open", [&] { return ++ran, Verdict::pass(); }));
    std::fclose(out);

    // Five steps of the change giver, one passed, two failed and two skipped, plus one of the coin
    // validator.
    ASSERT_EQ(report.steps.size(), 6u);
    EXPECT_EQ(report.count("change giver", Outcome::Failed), 2);
    EXPECT_EQ(report.count("change giver", Outcome::Skipped), 2);
    // Indexes 3 and 4 are coin type 1 and close. Both messages name the step at which the line
    // failed, not merely the step before them.
    for (size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(report.steps[i].outcome, Outcome::Skipped);
        EXPECT_EQ(report.steps[i].message, "not run: the line to the bus failed at 'coin type 0'");
    }
    EXPECT_EQ(report.steps[5].outcome, Outcome::Passed);
}

} // namespace
} // namespace velt::mdbcheck
