// havenimport: the records of CHIRP, gqrx, SDR++ and Freqhaven lists that
// the database does not hold yet, appended to it while callers add theirs.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/file_names.h"
#include "common/help_words.h"
#include "common/run_error.h"
#include "maint/list_import.h"
#include "maint/utility_run.h"

namespace {

// Imports each named list into the database in turn and reports on each one. The command line is
// read whole first, so a wrong word means that no file is touched. One ListImport then serves all
// the files. A list that is missing or cannot be read is refused alone and makes the final status
// 1, while the rest go on; any other error ends the run through RunReported. Refused files can be
// put aside by MoveAside, imported ones removed.
constexpr const char* kUsage =
    "usage: havenimport [--format=auto|chirp|gqrx|sdrpp|freqhaven] [--bad=DIR] [--remove] FILE...\n"
    "       havenimport --help | --version\n"
    "Appends to FREQHAVEN.DAT in the current directory the records of each list\n"
    "that the database does not hold yet (the same frequency value and the same\n"
    "description, without regard to case), one locked append a record, as the\n"
    "door adds them. The format is found from each file's content unless given.\n"
    "A file that cannot be read whole is refused, and nothing is added from it;\n"
    "--bad=DIR moves such a file into DIR. --remove removes each file imported.\n"
    "Another board's packet is known by its first line; its records are never\n"
    "sent back to that board.\n"
    "See havenimport(1).\n";

// Moves `file` into `folder` (made when missing) under its own name, or a
// numbered one beside a file of that name already there.
void MoveAside(const std::string& file, const std::string& folder) {
  // A folder that already exists is fine. If the name belongs to a plain file instead, mkdir gives
  // the same EEXIST and the link below fails.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) freqhaven::ThrowErrno(errno, folder);
  const size_t slash = file.rfind('/');
  // Only the part after the last slash is kept: "in/new.csv" with folder "bad" becomes
  // "bad/new.csv".
  const std::string base = folder + "/" + (slash == std::string::npos ? file : file.substr(slash + 1));
  // Tries new.csv, then new.csv.1 up to new.csv.999.
  for (int n = 0; n < 1000; ++n) {
    const std::string target = n == 0 ? base : base + "." + std::to_string(n);
    // link() never replaces a file already there; then the old name goes.
    if (::link(file.c_str(), target.c_str()) == 0) {
      // Removed only after the link exists, so the content has a name at every moment.
      if (::unlink(file.c_str()) != 0) freqhaven::ThrowErrno(errno, file);
      std::fprintf(stderr, "havenimport: %s moved to %s\n", file.c_str(), target.c_str());
      return;
    }
    // Only a taken name is worth another try; any other failure, such as a folder on another file
    // system, would repeat for each number.
    if (errno != EEXIST) freqhaven::ThrowErrno(errno, target);
  }
  throw freqhaven::RunError(freqhaven::kPathFileAccessError, folder + ": no free name for " + file);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace freqhaven;
  int answered = 0;
  if (AnswerHelpWords(argc, argv, "havenimport", kUsage, answered)) return answered;
  std::optional<ListFormat> format;
  std::vector<std::string> files;
  std::string wrong, badFolder;
  bool remove = false;
  for (int i = 1; i < argc && wrong.empty(); ++i) {
    const char* word = argv[i];
    if (std::strncmp(word, "--format=", 9) == 0) {
      format = ListFormatNamed(word + 9);
      // "auto" leaves `format` empty, just as giving no option does, and so is not a fault.
      if (!format && std::strcmp(word + 9, "auto") != 0)
        wrong = std::string("no format ") + (word + 9) + ": auto, chirp, gqrx, sdrpp or freqhaven";
    } else if (std::strncmp(word, "--bad=", 6) == 0 && word[6] != '\0') {
      // "--bad=" with no folder fails the test above and is reported as an unknown option.
      badFolder = word + 6;
    } else if (std::strcmp(word, "--remove") == 0) {
      remove = true;
    } else if (word[0] == '-') {
      wrong = std::string("no option ") + word;
    } else {
      files.push_back(word);
    }
  }
  if (wrong.empty() && files.empty()) wrong = "no FILE to import";
  if (!wrong.empty()) {
    std::fprintf(stderr, "havenimport: %s\n%s", wrong.c_str(), kUsage);
    return 1;
  }

  return RunReported([&] {
    int status = 0;
    // Made outside the try below, so an error here ends the run instead of being counted against
    // one list.
    ListImport import(DatabasePath());
    for (const std::string& file : files) {
      try {
        const ListImport::Counts counts = import.Import(file, format);
        // Import has returned by now, so a list it refused by throwing is never removed here.
        if (remove && ::unlink(file.c_str()) != 0) ThrowErrno(errno, file);
        std::printf("%s: %lld records added, %lld skipped", file.c_str(), static_cast<long long>(counts.added),
                    static_cast<long long>(counts.held + counts.unusable));
        // These are already part of the skipped figure: 5 held and 2 unusable print as "7 skipped
        // (2 without ...)".
        if (counts.unusable > 0)
          std::printf(" (%lld without a frequency above 0 or a description)", static_cast<long long>(counts.unusable));
        if (!counts.from.empty()) std::printf(" (a packet from %s)", counts.from.c_str());
        std::printf("\n");
      } catch (const RunError& error) {
        // One list that cannot be read is refused alone; the others go on.
        if (error.number() != kBadFileFormat && error.number() != kInputPastEnd &&
            error.number() != kFileNotFound)
          throw;
        // Sends out the buffered lines of earlier files first, so that the two streams keep their
        // order when they go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "havenimport: %s; nothing was added from it\n", SystemReport(error).c_str());
        // Stays 1 even if later files succeed. An error thrown by MoveAside below is not caught by
        // this try and ends the run.
        status = 1;
        // Kept for the sysop to look at, never deleted.
        if (!badFolder.empty() && error.number() != kFileNotFound) MoveAside(file, badFolder);
      }
    }
    std::fflush(stdout);
    return status;
  });
}
