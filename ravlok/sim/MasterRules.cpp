/*
 * Holds the fixed table of bus rules a master can break, and collects the violations reported
 * against them. Recording raises a counter per rule and keeps the violation's full text only while
 * there is room, so the counters are the truth about how often and the kept list only about the
 * first cases. Both reports, the JUnit XML and the plain lines, take a copy of the list and read
 * the counters through the recorder's locked methods. The table, the counters and the rule enum
 * share one index, so their order must stay the same.
 */
#include "sim/MasterRules.h"

#include <cstdio>

namespace ravlok::sim {
namespace {

// ruleInfo indexes this table by enum value, so entries stand in the order of MasterRule:
// ControlWord is 4 and must be kRules[4]. An entry left out at the end still compiles and leaves
// null texts that the reports would then read.
const std::array<MasterRuleInfo, kMasterRules> kRules = {{
    {MasterRule::ModeBit, "mode-bit", "mode bit on the address word only",
     "MDB link layer, words and blocks: the master sets the mode bit on the address byte of a "
     "block and on nothing else; its ACK, RET and NAK go without it"},
    {MasterRule::Checksum, "checksum", "every block ends in its CHK",
     "MDB link layer, blocks and the checksum: the last byte of a block is the low 8 bits of "
     "the sum of the address byte and the data"},
    {MasterRule::AckMissing, "ack-missing", "a good reply is acknowledged",
     "MDB link layer, ACK, RET and NAK: a data reply whose CHK is right is answered with ACK "
     "before the next block; without it the device keeps the data and sends it again"},
    {MasterRule::AckLate, "ack-late", "the ACK comes within t-response",
     "MDB link layer, timing: the master's ACK reaches the device within t-response (5 ms) of "
     "the reply's last word; a later one counts as none"},
    {MasterRule::ControlWord, "control-word", "RET and NAK only where they belong",
     "MDB link layer, ACK, RET and NAK: RET asks again for a reply whose CHK was wrong, and a "
     "lone ACK or NAK from the device is never answered"},
    {MasterRule::CommandState, "command-state", "commands the device's state allows",
     "MDB device states: a command the device cannot take in its state (a vend outside a "
     "session, ESCROW with no bill held) is refused, for a reader with COMMAND OUT OF SEQUENCE"},
    {MasterRule::MoneyRepeat, "money-repeat", "a money command is not resent blindly",
     "MDB recovery: DISPENSE, PAYOUT and ESCROW whose answer went missing are not sent again "
     "until POLL, TUBE STATUS or PAYOUT STATUS showed what the device did; it may have paid"},
    {MasterRule::VendNotApproved, "vend-not-approved", "VEND SUCCESS only after approval",
     "MDB cashless vend sequence: VEND SUCCESS follows VEND APPROVED for the same request; "
     "without an approval nothing was paid for"},
    {MasterRule::SecondVend, "second-vend", "one VEND REQUEST at a time",
     "MDB cashless vend sequence: a vend runs from VEND REQUEST to VEND SUCCESS, FAILURE or "
     "CANCEL; a second request in between is out of sequence"},
    {MasterRule::EarlyReset, "early-reset", "no RESET before the non-response time",
     "MDB recovery: a device that does not answer gets the same command again until its "
     "non-response time has passed (changer 2 s, bill validator and readers 5 s); RESET is not "
     "the cure before that"},
}};

std::string xml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // The cast gives bytes from 0x80 up the values 128 to 255 on platforms where char is
            // signed too.
            out += (static_cast<unsigned char>(c) < 0x20 && c != '\n') ||
                           static_cast<unsigned char>(c) > 0x7E
                       ? '?'
                       : c;
        }
    }
    return out;
}

// The id is a bare char pointer, so the blank is a std::string to make the whole chain string
// concatenation.
std::string line(const Violation& v) {
    return ruleInfo(v.rule).id + std::string(" ") + v.device + ": " + v.what + " [" + v.words + "]";
}

} // namespace

const std::array<MasterRuleInfo, kMasterRules>& masterRules() {
    return kRules;
}

// There is no range check: rule must be one of the enumerators, since its number is the index.
const MasterRuleInfo& ruleInfo(MasterRule rule) {
    return kRules[static_cast<size_t>(rule)];
}

// The counter goes up even when the list is full: the 501st violation is counted, but its words
// are dropped. Taking v by value lets the strings be moved into the list.
void RuleRecorder::record(Violation v) {
    const std::lock_guard guard(m_mutex);
    ++m_counts[static_cast<size_t>(v.rule)];
    if (m_kept.size() < kKept)
        m_kept.push_back(std::move(v));
}

// Returns a copy made under the lock, so the caller can walk it while the bus thread goes on
// recording.
std::vector<Violation> RuleRecorder::violations() const {
    const std::lock_guard guard(m_mutex);
    return m_kept;
}

size_t RuleRecorder::count() const {
    const std::lock_guard guard(m_mutex);
    // Adds the counters directly: calling count(rule) here would lock the same non-recursive mutex
    // a second time.
    size_t n = 0;
    for (size_t c : m_counts)
        n += c;
    return n;
}

size_t RuleRecorder::count(MasterRule rule) const {
    const std::lock_guard guard(m_mutex);
    return m_counts[static_cast<size_t>(rule)];
}

void RuleRecorder::clear() {
    // One lock covers both, so no reader sees an empty list with old counters.
    const std::lock_guard guard(m_mutex);
    m_kept.clear();
    m_counts.fill(0);
}

std::string rulesJunit(const RuleRecorder& recorder, const std::string& suiteName) {
    constexpr size_t kShown = 20; // per rule; the count says how many there were in all
    const auto kept = recorder.violations();
    // Counts broken rules, not violations, because each rule is one test case: seven checksum
    // violations and one late ACK give failures="2".
    size_t broken = 0;
    for (const auto& r : kRules)
        broken += recorder.count(r.rule) > 0;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
    out += "  <testsuite name=\"" + xml(suiteName) + "\" tests=\"" + std::to_string(kRules.size()) +
           "\" failures=\"" + std::to_string(broken) + "\" errors=\"0\" skipped=\"0\">\n";
    for (const auto& r : kRules) {
        out += "    <testcase classname=\"" + xml(suiteName) + "\" name=\"" + r.id + ": " +
               xml(r.title) + "\"";
        // Read once, so that the pass or fail decision and the number in the message agree even if
        // the bus thread records in between.
        const size_t n = recorder.count(r.rule);
        if (n == 0) {
            out += "/>\n";
            continue;
        }
        out +=
            ">\n      <failure message=\"" + xml(std::to_string(n) + " time(s): " + r.text) + "\">";
        // shown rises only for violations of this rule, as the rule test comes first in the
        // condition. With 30 kept violations the message says 30 and 20 lines follow. A rule first
        // broken after the kept list filled up fails with its count and no lines.
        size_t shown = 0;
        for (const Violation& v : kept)
            if (v.rule == r.rule && shown++ < kShown)
                out += xml(line(v)) + "\n";
        out += "</failure>\n    </testcase>\n";
    }
    out += "  </testsuite>\n</testsuites>\n";
    return out;
}

// Lists each kept violation without the per-rule limit of the XML. After 600 violations it gives
// 500 lines, then "600 violation(s)", then the totals of the rules that were broken; rules with a
// zero count are left out.
std::vector<std::string> violationLines(const RuleRecorder& recorder) {
    std::vector<std::string> out;
    for (const Violation& v : recorder.violations())
        out.push_back(line(v));
    char buf[160];
    std::snprintf(buf, sizeof buf, "%zu violation(s)", recorder.count());
    out.push_back(buf);
    for (const auto& r : kRules)
        if (const size_t n = recorder.count(r.rule); n > 0)
            out.push_back("  " + std::string(r.id) + ": " + std::to_string(n) + " - " + r.text);
    return out;
}

} // namespace ravlok::sim
