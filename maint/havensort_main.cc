// havensort: the sysop's utility that sorts the frequency database.
// No arguments, no input.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "common/file_names.h"
#include "common/run_error.h"
#include "maint/console_writer.h"
#include "maint/havensort.h"

int main() {
  using namespace freqhaven;
  // A file-size limit or a closed console must end in a report with the
  // old file whole, not in a signal half way.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);

  ConsoleWriter console(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  try {
    SortDatabase(console, DatabasePath());
    return 0;
  } catch (const RunError& error) {
    console.Finish();
    std::fprintf(stderr, "%s\n", SystemReport(error).c_str());
  } catch (const std::bad_alloc&) {
    console.Finish();
    std::fprintf(stderr, "%s\n", SystemReport(RunError(kOutOfMemory)).c_str());
  } catch (const std::exception& error) {
    console.Finish();
    std::fprintf(stderr, "%s\n", error.what());
  }
  return 1;
}
