#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ravlok::sim {

// The rules of MDB a master can break, as a simulated peripheral sees them.
enum class MasterRule {
    ModeBit,         // the address word alone carries the mode bit
    Checksum,        // a block ends in the right CHK
    AckMissing,      // a good data reply is answered with ACK
    AckLate,         // ... within t-response
    ControlWord,     // RET only after a bad CHK; nothing after a lone ACK or NAK
    CommandState,    // a command the device's state allows
    MoneyRepeat,     // a money command is never sent again before the device was asked
    VendNotApproved, // VEND SUCCESS only after VEND APPROVED
    SecondVend,      // one VEND REQUEST at a time
    EarlyReset       // no RESET as the cure before the non-response time
};
constexpr size_t kMasterRules = 10;

struct MasterRuleInfo {
    MasterRule rule;
    const char* id;    // "mode-bit": the name in the report and in the command socket's lines
    const char* title; // the rule in a few words
    const char* text;  // the rule and where MDB states it
};

const std::array<MasterRuleInfo, kMasterRules>& masterRules();
const MasterRuleInfo& ruleInfo(MasterRule rule);

// One time the master broke a rule: which device saw it, what happened, and the words of the
// exchange as they went (M->P master to peripheral, P->M back), in hex with the mode bit.
struct Violation {
    MasterRule rule;
    std::string device;
    std::string what;
    std::string words;
};

// Every violation the simulated devices saw while they served a master. The bus thread records,
// the command socket and the debug window read: one mutex.
class RuleRecorder {
public:
    static constexpr size_t kKept = 500; // the first ones in full; later ones are counted only

    void record(Violation v);
    std::vector<Violation> violations() const;
    size_t count() const;
    size_t count(MasterRule rule) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Violation> m_kept;
    std::array<size_t, kMasterRules> m_counts{};
};

// The JUnit XML of a recorder: one test case per rule, failed where the master broke it, with
// each violation (up to a few per rule) and how often it happened.
std::string rulesJunit(const RuleRecorder& recorder, const std::string& suiteName);
// The lines of the command socket's 'violations': one per violation, then the totals per rule.
std::vector<std::string> violationLines(const RuleRecorder& recorder);

} // namespace ravlok::sim
