/*
 * Each handler only picks the text; one shared lambda prints it and supplies the status.
 */
#include "maint/utility_run.h"

#include <signal.h>

#include <cstdio>
#include <new>

#include "common/run_error.h"

namespace freqhaven {

int RunReported(const std::function<int()>& body, const std::function<void()>& beforeReport) {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  auto report = [&](const std::string& text) {
    // The default hook is empty, and calling it would throw out of the handler, past the sibling
    // catches.
    if (beforeReport) beforeReport();
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
  };
  try {
    return body();
  } catch (const RunError& error) {
    return report(SystemReport(error));
  } catch (const std::bad_alloc&) {
    // Caught before its base std::exception, so the system's wording replaces what().
    return report(SystemReport(RunError(kOutOfMemory)));
  } catch (const std::exception& error) {
    return report(error.what());
  }
}

}  // namespace freqhaven
