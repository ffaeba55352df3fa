/*
 * Asks the caller for a list format and a range, exports the matching records to a temporary file
 * and draws the screens around its transfer. ChooseListDownload asks the questions, builds a
 * ListDownload and calls Write on it, so the object it returns already has its path and record
 * count. DownloadList holds that object through the transfer and hands its path to the driver; the
 * destructor then removes the file and its directory. A null result stands for the database file.
 */
#include "door/features/list_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/ascii_case.h"
#include "common/file_names.h"
#include "common/formats/list_export.h"
#include "common/run_error.h"
#include "door/features/range_browser.h"
#include "door/features/screen_pieces.h"
#include "door/terminal/dual_output.h"
#include "door/terminal/key_wait.h"
#include "door/terminal/line_input.h"

namespace freqhaven {
namespace {

// The lists offered, one row each: the caller's answer, the list and what
// it is shown as.
struct ListChoice {
  // Compared with what was typed after Upper has run on it, so it must be in upper case.
  const char* answer;
  ListFormat format;
  const char* shown;
  const char* name;
};
constexpr ListChoice kListChoices[] = {
    {"C", ListFormat::kChirp, "        C    a CHIRP list, for most hand-held radios and scanners", "CHIRP"},
    {"G", ListFormat::kGqrx, "        G    gqrx bookmarks", "gqrx"},
    {"S", ListFormat::kSdrpp, "        S    an SDR++ frequency manager list", "SDR++"},
};
constexpr const char* kAllRangesAnswer = "A";

// Takes TMPDIR only as an absolute path: when it is unset, empty or relative, say "tmp", the base
// is /tmp, so the export's path does not depend on the current directory.
std::string TemporaryBase() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && tmp[0] == '/' ? tmp : "/tmp";
}

std::string Upper(std::string text) {
  UpperCaseAscii(text);
  return text;
}

const ListChoice& ChoiceOf(ListFormat format) {
  for (const ListChoice& choice : kListChoices)
    if (choice.format == format) return choice;
  // A format without a row of its own gets the first one, so the reference is valid for whatever
  // is passed in.
  return kListChoices[0];
}

// The range question: a View Menu key, or A for every range.
std::optional<MhzRange> ChooseRange(DoorContext& ctx) {
  // An answer that is neither A nor a range key, an empty one included, draws the question again.
  // An empty optional stands for every range.
  for (;;) {
    PrintLine(ctx, kFormFeed);
    ctx.session.currentColour = 10;
    PrintLine(ctx, "");
    PrintLine(ctx, "   Which frequencies shall the list hold?");
    PrintLine(ctx, "");
    for (const FrequencyRange& range : kFrequencyRanges)
      PrintLine(ctx, std::string("        ") + range.key + "  " + range.label);
    PrintLine(ctx, std::string("        ") + kAllRangesAnswer + "    all of them");
    PrintLine(ctx, "");
    PrintText(ctx, "Which range (1-9, or A for all): ");
    MakeColourCurrent(ctx, 15);
    const std::string answer = Upper(ReadLine(ctx));
    PrintLine(ctx, "");
    if (answer == kAllRangesAnswer) return std::nullopt;
    for (const FrequencyRange& range : kFrequencyRanges)
      if (answer == range.key) return MhzRange{static_cast<double>(range.lowerBound),
                                               static_cast<double>(range.upperBound)};
  }
}

}  // namespace

ListDownload::ListDownload(ListFormat format, std::optional<MhzRange> range) : format_(format), range_(range) {}

ListDownload::~ListDownload() {
  // The file goes first because rmdir removes only an empty directory. An empty member means Write
  // did not get that far.
  if (!path_.empty()) ::unlink(path_.c_str());
  if (!directory_.empty()) ::rmdir(directory_.c_str());
}

void ListDownload::Write() {
  // A directory of this caller's own, so the file can carry the name the
  // caller's program expects while other nodes write theirs.
  std::string pattern = TemporaryBase() + "/freqhaven-list-XXXXXX";
  // mkdtemp replaces the six X's in place, so it needs a writable copy that ends in a null byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) ThrowErrno(errno, pattern);
  // Kept before the file is opened: if the open fails, the destructor still knows the directory to
  // remove.
  directory_ = name.data();
  const std::string path = directory_ + "/" + fileName();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) ThrowErrno(errno, path);
  // Set only once O_EXCL has shown the file to be new, so the destructor unlinks nothing this
  // object did not create.
  path_ = path;
  try {
    written_ = ExportList(DatabasePath(), format_, range_, fd, path_).written;
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Some file systems report a failed write only at close, so a list that may be incomplete is
  // turned into an error here.
  if (::close(fd) != 0) ThrowErrno(errno, path_);
}

std::string ListDownload::LogDetail() const {
  std::string detail = ListFormatName(format_);
  if (!range_) return detail + " all";
  return detail + " " + std::to_string(static_cast<int>(range_->low)) + "-" +
         std::to_string(static_cast<int>(range_->high)) + " MHz";
}

std::string ListDownload::RangeText() const {
  if (!range_) return "all ranges";
  for (const FrequencyRange& range : kFrequencyRanges)
    if (range.lowerBound == range_->low) {
      std::string label = range.label;
      // Drops the label's two leading characters and its trailing blanks. With the last non-blank
      // at index 20 the count is 19, which takes indexes 2 to 20: "100.0000 - 199.9999".
      return label.substr(2, label.find_last_not_of(' ') - 1) + " MHz";
    }
  return "";
}

std::unique_ptr<ListDownload> ChooseListDownload(DoorContext& ctx) {
  for (;;) {
    PrintLine(ctx, kFormFeed);
    ctx.session.currentColour = 10;
    PrintLine(ctx, "");
    PrintLine(ctx, "   Freqhaven v1.00 can send you the list as your radio or SDR program loads it:");
    PrintLine(ctx, "");
    PrintText(ctx, "      Enter  the database file ");
    ctx.session.currentColour = 15;
    PrintText(ctx, kDatabaseFileName);
    ctx.session.currentColour = 10;
    PrintLine(ctx, ", ALL of the frequencies online");
    for (const ListChoice& choice : kListChoices) PrintLine(ctx, choice.shown);
    PrintLine(ctx, "");
    PrintText(ctx, "Which list do you want (Enter, C, G or S): ");
    MakeColourCurrent(ctx, 15);
    const std::string answer = Upper(ReadLine(ctx));
    PrintLine(ctx, "");
    if (answer.empty()) return nullptr;
    for (const ListChoice& choice : kListChoices) {
      if (answer != choice.answer) continue;
      // The range is asked while the arguments are built, before the object exists. If Write
      // throws, the unique_ptr destroys the object and with it whatever was already on disk.
      auto list = std::make_unique<ListDownload>(choice.format, ChooseRange(ctx));
      list->Write();
      return list;
    }
  }
}

void DrawListDownloadScreen(DoorContext& ctx, const ListDownload& list) {
  DoorSession& s = ctx.session;
  PrintLine(ctx, kFormFeed);
  s.currentColour = 10;
  PrintLine(ctx, "");
  PrintLine(ctx, std::string("   Your ") + ChoiceOf(list.format()).name + " list holds " +
                     std::to_string(list.written()) + (list.written() == 1 ? " frequency" : " frequencies") +
                     " of " + list.RangeText() + ".");
  PrintLine(ctx, "");
  PrintLine(ctx, "The program will pause to allow you to begin your download sequence");
  PrintText(ctx, "and then will begin the transfer of the file named ");
  s.currentColour = 15;
  PrintText(ctx, list.fileName());
  s.currentColour = 10;
  PrintLine(ctx, ". ");
  PrintLine(ctx, "");
  PrintText(ctx, "Which protocol to use (X)modem, (Y)modem, or (Z)modem: ");
  MakeColourCurrent(ctx, 15);
}

void TellListEmpty(DoorContext& ctx) {
  ctx.session.currentColour = 10;
  PrintLine(ctx, "");
  PrintLine(ctx, "   No frequencies are online in that range: there is nothing to send.");
  PrintLine(ctx, "");
  WaitForReturn(ctx);
}

}  // namespace freqhaven
