// The one trap of the sysop's utilities (havensort, havenexport,
// havenimport): whatever ends a run early is reported on standard error in
// the system's words, and the status is 1.
#pragma once

#include <functional>

namespace freqhaven {

// Runs `body` and gives its status. A file-size limit or a closed output
// must end in a report, not in a signal half way, so SIGXFSZ and SIGPIPE
// are ignored first. A RunError, a lack of memory or another failure:
// `beforeReport` runs (havensort puts its console's colours back), the
// report goes to standard error, and the status is 1.
int RunReported(const std::function<int()>& body, const std::function<void()>& beforeReport = {});

}  // namespace freqhaven
