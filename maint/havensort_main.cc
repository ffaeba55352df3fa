// havensort: the sysop's utility that sorts the frequency database.
// No arguments but --help and --version, no input.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "common/file_names.h"
#include "common/help_words.h"
#include "common/run_error.h"
#include "maint/console_writer.h"
#include "maint/havensort.h"

namespace {

constexpr const char* kUsage =
    "usage: havensort\n"
    "       havensort --help | --version\n"
    "Sorts FREQHAVEN.DAT in the current directory by the value of the frequency\n"
    "(records of equal value keep their order) and rewrites it whole, through a\n"
    "temporary file. A file that does not hold two fields on every line, or\n"
    "holds a field that could not be written back as it reads, is refused and\n"
    "left as it was. See havensort(1).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace freqhaven;
  int answered = 0;
  if (AnswerHelpWords(argc, argv, "havensort", kUsage, answered)) return answered;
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
