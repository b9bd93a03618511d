/*
 * Runs the steps of a suite, times them and stores their verdicts in the report. A step that fails
 * after noteLineFailure was called stores its name in m_lineFailedAt, and from then on run records
 * skips without calling the step.
 */
#include "checker/Steps.h"

#include <chrono>

namespace velt::mdbcheck {

namespace {
thread_local bool t_lineFailed = false;
}

void noteLineFailure() {
    t_lineFailed = true;
}

bool Steps::run(const std::string& name, const std::function<Verdict()>& step) {
    if (!m_lineFailedAt.empty()) {
        record(name,
               Verdict::skip("not run: the line to the bus failed at '" + m_lineFailedAt + "'"), 0);
        return false;
    }
    std::fprintf(m_progress, "[%s] %s ...\n", m_suite.c_str(), name.c_str());
    std::fflush(m_progress);
    // Cleared for each step, so an earlier note cannot be blamed on this one.
    t_lineFailed = false;
    const auto start = std::chrono::steady_clock::now();
    const Verdict v = step();
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    record(name, v, s);
    // Both are needed: a step that passed despite a line failure does not stop the suite.
    if (v.outcome == Outcome::Failed && t_lineFailed)
        m_lineFailedAt = name;
    return v.outcome == Outcome::Passed;
}

void Steps::skip(const std::string& name, const std::string& why) {
    record(name, Verdict::skip(why), 0);
}

void Steps::record(const std::string& name, const Verdict& v, double seconds) {
    // Indexed by Outcome, so the order must match the enum.
    static const char* const kWord[] = {"passed", "FAILED", "skipped"};
    std::fprintf(m_progress, "[%s] %s: %s%s%s (%.2f s)\n", m_suite.c_str(), name.c_str(),
                 kWord[static_cast<int>(v.outcome)], v.message.empty() ? "" : ": ",
                 v.message.c_str(), seconds);
    std::fflush(m_progress);
    if (v.outcome == Outcome::Failed)
        m_failed = true;
    m_report.steps.push_back({m_suite, name, v.outcome, v.message, seconds});
}

} // namespace velt::mdbcheck
