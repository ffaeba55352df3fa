// havensort: the sysop's utility that sorts the frequency database.
// No arguments but --help and --version, no input.
#include <unistd.h>

#include "common/file_names.h"
#include "common/help_words.h"
#include "maint/console_writer.h"
#include "maint/havensort.h"
#include "maint/utility_run.h"

namespace {

// Runs SortDatabase on the database in the current directory, with a console on standard output
// that is told whether it is a terminal. Help words are answered before the console is made, so
// they never touch the database.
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
  ConsoleWriter console(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  return RunReported(
      [&] {
        // SortDatabase finishes the console only when it reaches its end; the second function lets
        // RunReported do so otherwise.
        SortDatabase(console, DatabasePath());
        return 0;
      },
      [&] { console.Finish(); });
}
