// havenexport: the database as a list for a radio or an SDR program, or a
// copy of it, whole or one range.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "common/file_names.h"
#include "common/formats/list_export.h"
#include "common/help_words.h"
#include "common/numeric.h"
#include "maint/atomic_output.h"
#include "maint/board_export.h"
#include "maint/board_packet.h"
#include "maint/utility_run.h"

namespace {

// Writes a list of the database's records, or a packet of them for another board. Help words are
// answered first; then ReadOptions turns the command line into one Options value, so a wrong word
// or combination ends the run before the database is opened. The work itself runs in the function
// handed to RunReported, whose result is the exit status. A filled newFor chooses the packet,
// otherwise ExportList writes the list. Counts and complaints go to standard error, which leaves
// standard output to the list or the packet's path.
constexpr const char* kUsage =
    "usage: havenexport --format=chirp|gqrx|sdrpp|freqhaven [--range=LOW-HIGH] [OUT]\n"
    "       havenexport --new-for=PEER --from=BOARD OUT\n"
    "       havenexport --help | --version\n"
    "Writes the records of FREQHAVEN.DAT in the current directory whose frequency\n"
    "lies in the range (MHz, LOW <= f < HIGH; every record by default) to OUT, whole\n"
    "or not at all, or to standard output: a CHIRP CSV, a gqrx bookmarks.csv, an\n"
    "SDR++ frequency manager list, or the database's own form. Frequencies that are\n"
    "not a positive number are left out and counted. With --new-for, the records\n"
    "board PEER was neither sent nor sent us go into a packet from BOARD (in OUT, a\n"
    "folder, as FHxxxxxx.FHP, whose path is printed; or at OUT), and PEER's state\n"
    "in FREQHAVEN.SNT notes them; nothing new: no packet. See havenexport(1).\n";

struct Options {
  // The default stands only for a packet; a list must name its format.
  freqhaven::ListFormat format = freqhaven::ListFormat::kFreqhaven;
  std::string newFor, from;  // a packet for board newFor, from board from
  std::optional<freqhaven::MhzRange> range;
  std::string out;
};

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A number of MHz: digits with an optional point and digits, nothing else.
std::optional<double> MhzOf(const std::string& text) {
  // Signs, exponents and spaces are refused here, before NumericValue sees the text. The first and
  // last point must be the same one: "1.2.3" has them at 1 and 3 and is refused, while "146." and
  // ".5" pass.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos ||
      text.find('.') != text.rfind('.') || text == ".")
    return std::nullopt;
  return freqhaven::NumericValue(text);
}

// Splits at the first dash: "144-148" gives 144 and 148. An open end such as "144-" leaves an
// empty half, which MhzOf refuses. Equal ends are refused too, since a range without its HIGH
// would then hold nothing.
std::optional<freqhaven::MhzRange> RangeOf(const std::string& text) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::optional<double> low = MhzOf(text.substr(0, dash)), high = MhzOf(text.substr(dash + 1));
  if (!low || !high || !(*low < *high)) return std::nullopt;
  return freqhaven::MhzRange{*low, *high};
}

// The options, or a line saying what is wrong with them.
std::optional<Options> ReadOptions(int argc, char** argv, std::string& wrong) {
  // Kept apart from options.format, whose default would hide that no --format= was given.
  std::optional<freqhaven::ListFormat> format;
  Options options{};
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (StartsWith(word, "--format=")) {
      format = freqhaven::ListFormatNamed(word + 9);
      if (!format) wrong = std::string("no format ") + (word + 9) + ": chirp, gqrx, sdrpp or freqhaven";
    } else if (StartsWith(word, "--range=")) {
      options.range = RangeOf(word + 8);
      if (!options.range) wrong = std::string("no range ") + (word + 8) + ": LOW-HIGH in MHz, LOW below HIGH";
    } else if (StartsWith(word, "--new-for=") || StartsWith(word, "--from=")) {
      // Both prefixes end in '=', so strchr always finds one. The third character tells them
      // apart: 'n' in --new-for=, 'f' in --from=.
      const char* name = std::strchr(word, '=') + 1;
      (word[2] == 'n' ? options.newFor : options.from) = name;
      if (!freqhaven::IsBoardName(name))
        wrong = std::string("no board name ") + name + ": letters, digits and ._-:/@, at most 64";
    } else if (word[0] == '-' && word[1] != '\0') {
      wrong = std::string("no option ") + word;
    } else if (!options.out.empty()) {
      wrong = "one OUT file at most";
    } else {
      // A lone "-" comes here too, because the option test above wants a second character; for a
      // list, main takes it as standard output.
      options.out = word;
    }
    // Stops at the first fault, so `wrong` describes that one and no later word replaces it.
    if (!wrong.empty()) return std::nullopt;
  }
  if (!options.newFor.empty() || !options.from.empty()) {
    // Either board name alone asks for a packet, so a forgotten partner is reported here instead
    // of a list being written. --format=freqhaven is let through, as it names the form already
    // set.
    if (options.newFor.empty() || options.from.empty() || options.out.empty() || options.range ||
        (format && *format != freqhaven::ListFormat::kFreqhaven))
      wrong = "a packet needs --new-for=, --from= and OUT, and takes no range or other format";
    if (!wrong.empty()) return std::nullopt;
    return options;
  }
  if (!format) {
    wrong = "--format= is needed";
    return std::nullopt;
  }
  options.format = *format;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace freqhaven;
  int answered = 0;
  if (AnswerHelpWords(argc, argv, "havenexport", kUsage, answered)) return answered;
  std::string wrong;
  const std::optional<Options> options = ReadOptions(argc, argv, wrong);
  if (!options) {
    std::fprintf(stderr, "havenexport: %s\n%s", wrong.c_str(), kUsage);
    return 1;
  }
  return RunReported([&] {
    const std::string database = DatabasePath();
    if (!options->newFor.empty()) {
      const BoardExport packet = ExportNewFor(database, options->newFor, options->from, options->out);
      // An empty path means that no packet was made, which is still a success with status 0.
      if (packet.packet.empty()) {
        std::fprintf(stderr, "havenexport: nothing new for %s: no packet\n", options->newFor.c_str());
      } else {
        std::printf("%s\n", packet.packet.c_str());
        std::fprintf(stderr, "havenexport: %lld records for %s in %s\n", static_cast<long long>(packet.records),
                     options->newFor.c_str(), packet.packet.c_str());
      }
      // The path may sit in stdio's buffer until now, so a failed write can first show here;
      // status 1 tells a script that it did not get the path.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    ExportCounts counts;
    if (options->out.empty() || options->out == "-") {
      counts = ExportList(database, options->format, options->range, STDOUT_FILENO, "standard output");
    } else {
      // The lambda fills `counts` by reference while the file is written. The line after it is
      // reached only if nothing was thrown, so no count is reported for a failed export.
      WriteFileAtomically(options->out, [&](int fd) {
        counts = ExportList(database, options->format, options->range, fd, options->out);
      });
      std::fprintf(stderr, "havenexport: %lld records written to %s\n", static_cast<long long>(counts.written),
                   options->out.c_str());
    }
    if (counts.leftOut > 0)
      std::fprintf(stderr, "havenexport: %lld records left out: their frequency is not a positive number\n",
                   static_cast<long long>(counts.leftOut));
    return 0;
  });
}
