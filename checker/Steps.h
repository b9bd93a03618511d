#pragma once

#include "checker/Report.h"

#include <cstdio>
#include <functional>
#include <string>

namespace velt::mdbcheck {

// What a step found.
struct Verdict {
    Outcome outcome = Outcome::Passed;
    std::string message;
    static Verdict pass(std::string m = {}) { return {Outcome::Passed, std::move(m)}; }
    static Verdict fail(std::string m) { return {Outcome::Failed, std::move(m)}; }
    static Verdict skip(std::string m) { return {Outcome::Skipped, std::move(m)}; }
};

// Called where a result code becomes text, when the line to the bus interface failed: the
// running step's failure then stands for the rest of its suite.
void noteLineFailure();

// Runs the steps of one suite, shows each on the terminal as it starts and ends, and records
// it in the report. Once a step failed because the line failed, the suite's remaining steps are
// skipped with that step named, rather than each failing with the same cause.
class Steps {
public:
    Steps(std::string suite, CheckReport& report, std::FILE* progress)
        : m_suite(std::move(suite)), m_report(report), m_progress(progress) {}

    // Runs the step; true when it passed.
    bool run(const std::string& name, const std::function<Verdict()>& step);
    void skip(const std::string& name, const std::string& why);
    bool anyFailed() const { return m_failed; }

private:
    void record(const std::string& name, const Verdict& v, double seconds);

    std::string m_suite;
    CheckReport& m_report;
    std::FILE* m_progress;
    bool m_failed = false;
    std::string m_lineFailedAt; // the step at which the line failed
};

} // namespace velt::mdbcheck
