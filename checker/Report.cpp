/*
 * Turns the recorded steps of a check into two documents, JUnit XML for tools and plain text for
 * people. Both renderers ask suites() for the devices and then go through all steps once per
 * suite, so the steps of a suite stand together even if they were recorded interleaved. The totals
 * are counted afresh from the step list each time, so no stored counter can drift from it. Nothing
 * here changes the report. Texts that go into the XML pass through xmlText exactly once.
 */
#include "checker/Report.h"

#include <algorithm>
#include <cstdio>

namespace velt::mdbcheck {

namespace {

// Three decimals give milliseconds: 1.23456 becomes "1.235".
std::string seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

double suiteTime(const CheckReport& r, const std::string& suite) {
    double t = 0;
    for (const StepResult& s : r.steps)
        if (s.suite == suite)
            t += s.seconds;
    return t;
}

// The switch has no default, so a compiler can warn when an outcome is added without a word. The
// return after it serves a value outside the enum.
const char* word(Outcome o) {
    switch (o) {
    case Outcome::Passed:
        return "passed";
    case Outcome::Failed:
        return "FAILED";
    case Outcome::Skipped:
        return "skipped";
    }
    return "?";
}

} // namespace

int CheckReport::count(Outcome o) const {
    return static_cast<int>(std::count_if(steps.begin(), steps.end(),
                                          [o](const StepResult& s) { return s.outcome == o; }));
}

int CheckReport::count(const std::string& suite, Outcome o) const {
    return static_cast<int>(std::count_if(steps.begin(), steps.end(), [&](const StepResult& s) {
        return s.suite == suite && s.outcome == o;
    }));
}

// A linear search instead of a sorted set, because a set would lose the order: steps of bus,
// reader, bus give bus, reader.
std::vector<std::string> CheckReport::suites() const {
    std::vector<std::string> out;
    for (const StepResult& s : steps)
        if (std::find(out.begin(), out.end(), s.suite) == out.end())
            out.push_back(s.suite);
    return out;
}

// Works byte by byte in one pass, so the '&' of an entity just written is not escaped again.
// Calling it twice on the same text would do that: "&amp;" becomes "&amp;amp;".
std::string xmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            if ((b < 0x20 && c != '\n' && c != '\t') || b > 0x7E)
                out += '?';
            else
                out += c;
        }
    }
    return out;
}

std::string junitXml(const CheckReport& r) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    double total = 0;
    // The total is the sum of the step times, so time spent between steps is not in it.
    for (const StepResult& s : r.steps)
        total += s.seconds;
    // The check knows no outcome for errors apart from failures, so errors is a fixed 0 here and
    // in each suite.
    x += "<testsuites name=\"velt-mdb-check " + xmlText(r.port) + "\" tests=\"" +
         std::to_string(r.steps.size()) + "\" failures=\"" +
         std::to_string(r.count(Outcome::Failed)) + "\" errors=\"0\" skipped=\"" +
         std::to_string(r.count(Outcome::Skipped)) + "\" time=\"" + seconds(total) + "\">\n";
    for (const std::string& suite : r.suites()) {
        // The three outcomes together make up the suite's number of steps. A new outcome would
        // have to be added here and in textSummary.
        const int tests = r.count(suite, Outcome::Passed) + r.count(suite, Outcome::Failed) +
                          r.count(suite, Outcome::Skipped);
        x += "  <testsuite name=\"" + xmlText(suite) + "\" tests=\"" + std::to_string(tests) +
             "\" failures=\"" + std::to_string(r.count(suite, Outcome::Failed)) +
             "\" errors=\"0\" skipped=\"" + std::to_string(r.count(suite, Outcome::Skipped)) +
             "\" time=\"" + seconds(suiteTime(r, suite)) + "\" timestamp=\"" +
             xmlText(r.startedAt) + "\" hostname=\"" + xmlText(r.hostname) + "\">\n";
        x += "    <properties>\n      <property name=\"port\" value=\"" + xmlText(r.port) +
             "\"/>\n      <property name=\"line\" value=\"" + xmlText(r.line) +
             "\"/>\n    </properties>\n";
        const std::string className = "mdb." + suite;
        for (const StepResult& s : r.steps) {
            if (s.suite != suite)
                continue;
            x += "    <testcase classname=\"" + xmlText(className) + "\" name=\"" +
                 xmlText(s.name) + "\" time=\"" + seconds(s.seconds) + "\">\n";
            // A failure carries its message both as attribute and as element text. A pass shows
            // what was seen in system-out, and only when there is something to show.
            if (s.outcome == Outcome::Failed)
                x += "      <failure message=\"" + xmlText(s.message) + "\" type=\"check\">" +
                     xmlText(s.message) + "</failure>\n";
            else if (s.outcome == Outcome::Skipped)
                x += "      <skipped message=\"" + xmlText(s.message) + "\"/>\n";
            else if (!s.message.empty())
                x += "      <system-out>" + xmlText(s.message) + "</system-out>\n";
            x += "    </testcase>\n";
        }
        x += "  </testsuite>\n";
    }
    x += "</testsuites>\n";
    return x;
}

// Lists each step under its suite with its outcome, passed ones included, and the message after a
// colon if there is one.
std::string textSummary(const CheckReport& r) {
    std::string t = "MDB device check on " + r.line + ", started " + r.startedAt + "\n\n";
    for (const std::string& suite : r.suites()) {
        const int steps = r.count(suite, Outcome::Passed) + r.count(suite, Outcome::Failed) +
                          r.count(suite, Outcome::Skipped);
        t += "[" + suite + "] " + std::to_string(r.count(suite, Outcome::Passed)) + " of " +
             std::to_string(steps) + " steps passed, " +
             std::to_string(r.count(suite, Outcome::Failed)) + " failed, " +
             std::to_string(r.count(suite, Outcome::Skipped)) + " skipped\n";
        for (const StepResult& s : r.steps)
            if (s.suite == suite)
                t += "  " + std::string(word(s.outcome)) + "  " + s.name +
                     (s.message.empty() ? "" : ": " + s.message) + "\n";
    }
    const int failed = r.count(Outcome::Failed);
    t += "\nIn all " + std::to_string(r.steps.size()) +
         " steps: " + std::to_string(r.count(Outcome::Passed)) + " passed, " +
         std::to_string(failed) + " failed, " + std::to_string(r.count(Outcome::Skipped)) +
         " skipped\n";
    // Only failures decide the result: 8 passed and 2 skipped steps still give PASS.
    t += failed == 0 ? "RESULT: PASS\n" : "RESULT: FAIL\n";
    return t;
}

} // namespace velt::mdbcheck
