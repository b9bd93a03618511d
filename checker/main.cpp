// velt-mdb-check: the standard check of every device on a bus, without windows, with a report.
#include "checker/CheckOptions.h"
#include "checker/CheckRun.h"

#include <cstdio>
#include <fstream>

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because a full disk may show only when the buffer is flushed.
    out.close();
    return static_cast<bool>(out);
}

std::string summaryPathFor(const velt::mdbcheck::CheckOptions& o) {
    if (!o.summaryPath.empty() || o.reportPath.empty())
        return o.summaryPath;
    std::string p = o.reportPath;
    // "out.xml" gives "out.txt", "out" gives "out.txt" too. A path of just ".xml" is kept whole
    // and gives ".xml.txt".
    if (p.size() > 4 && p.compare(p.size() - 4, 4, ".xml") == 0)
        p.resize(p.size() - 4);
    return p + ".txt";
}

} // namespace

// Returns 2 when the options or the line cannot be used, before any device is checked. After a run
// the code comes from the report.
int main(int argc, char* argv[]) {
    using namespace velt::mdbcheck;
    std::string why;
    const auto options = parseCheckOptions(std::vector<std::string>(argv + 1, argv + argc), why);
    if (!options) {
        std::fprintf(stderr, "velt-mdb-check: %s\n", why.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(checkUsage().c_str(), stdout);
        return 0;
    }
    const auto line = chooseLine(*options, why);
    if (!line) {
        std::fprintf(stderr, "velt-mdb-check: %s\n", why.c_str());
        return 2;
    }
    const CheckReport report = runCheck(*options, *line, stdout);
    const std::string summary = textSummary(report);
    // Printed before the files are written, so the result is seen even if writing fails.
    std::printf("\n%s", summary.c_str());
    int rc = exitCode(report, options->strict);
    if (!options->reportPath.empty() && !writeFile(options->reportPath, junitXml(report))) {
        std::fprintf(stderr, "velt-mdb-check: cannot write %s\n", options->reportPath.c_str());
        // A report that could not be written replaces the code of the check, even a good one.
        rc = 1;
    }
    if (const std::string path = summaryPathFor(*options);
        !path.empty() && !writeFile(path, summary)) {
        std::fprintf(stderr, "velt-mdb-check: cannot write %s\n", path.c_str());
        rc = 1;
    }
    return rc;
}
