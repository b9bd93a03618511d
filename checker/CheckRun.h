#pragma once

#include "checker/CheckLine.h"
#include "checker/CheckOptions.h"
#include "checker/Report.h"

#include <cstdio>

namespace velt::mdbcheck {

// The whole check on the line chosen for the options: open, scan, each device's steps, close.
// Progress goes to progress; the result is the report.
CheckReport runCheck(const CheckOptions& options, const CheckLine& line, std::FILE* progress);

// 0 when no step failed (with strict: and none was skipped), else 1.
int exitCode(const CheckReport& report, bool strict);

} // namespace velt::mdbcheck
