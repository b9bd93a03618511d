#pragma once

#include "checker/CheckOptions.h"
#include "checker/Report.h"

#include <cstdio>

namespace velt::mdbcheck {

// The whole check on the port of the options: open, scan, each device's steps, close. Progress
// goes to progress; the result is the report.
CheckReport runCheck(const CheckOptions& options, std::FILE* progress);

// 0 when no step failed (with strict: and none was skipped), else 1.
int exitCode(const CheckReport& report, bool strict);

} // namespace velt::mdbcheck
