/*
 * Turns each event of a session into one line of text and gives it to the journal, the log file,
 * or both. The event functions only build their details; LogActivity puts the node and the caller
 * in front, converts the whole to UTF-8 and writes it. The session context carries the one state
 * that lasts between events: after a failed append the file is left alone, while journal lines
 * still go out.
 */
#include "door/leaving/activity_log.h"

#include <sys/stat.h>

#include "common/cp437.h"
#include "common/file_names.h"
#include "common/locked_append.h"
#include "common/numeric.h"
#include "common/run_error.h"
#include "door/leaving/error_log.h"

namespace freqhaven {
namespace {

// Another node holds the lock for one write: this is plenty, and a holder
// that never lets go cannot slow a session by more.
constexpr int kLogLockWaitMs = 250;

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Text of blanks alone ends here; otherwise substr would be given npos as its start and throw.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// A caller's field in double quotes, cut at kLoggedFieldLength characters
// with the number left out: a log that repeats each field whole grows as
// fast as the database.
constexpr size_t kLoggedFieldLength = 200;
// The cut comes before LogText, so both the limit and the number left out count the caller's own
// bytes: 250 bytes give the first 200 and "...(+50)". Control bytes shown as two characters can
// make the quoted part longer than 200.
std::string Quoted(std::string_view text) {
  if (text.size() <= kLoggedFieldLength) return "\"" + LogText(text) + "\"";
  return "\"" + LogText(text.substr(0, kLoggedFieldLength)) + "...(+" +
         std::to_string(text.size() - kLoggedFieldLength) + ")\"";
}

// The log is UTF-8 text, for grep and today's consoles: the line's code
// page 437 bytes turned to UTF-8 (so 0x9B is a cent sign, never a
// terminal's control), control bytes that are still there shown as ^X.
std::string Utf8LogLine(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 4);
  for (char ch : cp437) {
    // Where char is signed, 0x9B would be negative and pass for a control byte; the cast keeps it
    // at 155.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      // Catches what was put in without LogText, such as the port name. A line feed becomes ^J, so
      // an entry stays on one line.
      out += LogText(std::string_view(&ch, 1));
    } else if (c < 128) {
      out += ch;
    } else {
      out += Utf8OfCp437(c);
    }
  }
  return out;
}

// mm-dd-yyyy as yyyy-mm-dd, which sorts.
std::string SortableDate(const std::string& date) {
  // Only the length is checked: 03-15-2026 becomes 2026-03-15, and text of another length goes in
  // unchanged.
  if (date.size() != 10) return date;
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2);
}

// The tag stands directly before the name, with no blank between. A last name alone gets no
// leading blank, and "-" needs all three fields empty.
std::string CallerName(const DoorSession& s) {
  std::string name = s.callerFirstName;
  if (!s.callerLastName.empty()) name += (name.empty() ? "" : " ") + s.callerLastName;
  if (name.empty() && s.callerTag.empty()) return "-";
  return LogText(s.callerTag + name);
}

const char* ProtocolName(std::string_view answer) {
  if (answer == "X") return "Xmodem";
  if (answer == "Y") return "Ymodem";
  if (answer == "Z") return "Zmodem";
  return "?";
}

const char* CauseOf(int status) {
  switch (status) {
    case kExitNormal: return "the caller left";
    case kExitErrorEnd: return "an error end";
    case kExitLoggedError: return "an error was logged";
    case kExitCarrierLost: return "carrier lost";
    case kExitUntrapped: return "an error in the error trap";
    case kExitTimeLimit: return "the time limit";
    case kExitIdle: return "idle";
    case kExitSysopHangUp: return "the sysop hung up";
    case kExitNodesBusy: return "every node busy";
  }
  // Reached by a status without a case above, so a new exit status needs its own case to be named
  // in the log.
  return "unknown";
}

// Who left is worth a notice; an end by an error an error; a caller
// turned away a warning.
platform::JournalPriority LeavingPriority(int status) {
  switch (status) {
    case kExitErrorEnd:
    case kExitLoggedError:
    case kExitUntrapped: return platform::JournalPriority::kError;
    case kExitNodesBusy: return platform::JournalPriority::kWarning;
  }
  // A lost carrier, the time limit, idling and the sysop's hang-up land here too, as does an
  // unlisted status.
  return platform::JournalPriority::kNotice;
}

}  // namespace

std::string LogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      out += '^';
      // Adding 64 gives the caret letter: 27 becomes 91, "[", and 0 becomes "@". 127 has its own
      // sign because 127 + 64 is 191, a high code page 437 byte.
      out += c == 127 ? '?' : static_cast<char>(c + 64);
    } else {
      out += ch;
    }
  }
  return out;
}

void LogActivity(DoorContext& ctx, std::string_view event, std::string_view details, platform::JournalPriority priority) {
  const DoorSession& s = ctx.session;
  std::string entry = "node " + Trimmed(s.nodeText) + " " + CallerName(s) + " " + std::string(event);
  if (!details.empty()) entry += " " + std::string(details);
  // Converted once, when the entry is complete: a second pass would take the UTF-8 bytes for code
  // page 437 characters.
  entry = Utf8LogLine(entry);
  // Stands before the check of the file's settings, so the journal gets its line even with the
  // file off or failed.
  if (ctx.activityLog.journal) platform::WriteJournalLine(priority, entry);
  if (!ctx.activityLog.on || ctx.activityLogFailed) return;
  const std::string line = SortableDate(ctx.clock.Date()) + " " + ctx.clock.TimeOfDay() + " " + entry + "\n";
  const std::string path = ctx.activityLog.path.empty() ? FindFileNoCase(kActivityLogName) : ctx.activityLog.path;
  try {
    AppendLockedLine(path, line, kLogLockWaitMs);
  } catch (const RunError& error) {
    // Set before the error log is tried, so a failure there also leaves the file alone from now
    // on. The note goes through AppendErrorLog directly, since LogErrorLogged would come back into
    // this function.
    ctx.activityLogFailed = true;
    try {
      AppendErrorLog(ctx, error.number(), ctx.stage, path);
    } catch (const RunError&) {
      // Neither log can be written: the session goes on regardless.
    }
  }
}

void LogEntering(DoorContext& ctx) {
  const DoorSession& s = ctx.session;
  const std::string form = ctx.line.form();
  std::string details = s.dropFileKind.empty() ? "-" : s.dropFileKind;
  // The line's form is preferred and the port name stands in when it is empty; a port that is not
  // open is "none" whatever they hold.
  details += " line " + (s.portOpen != kTrue ? std::string("none") : form.empty() ? s.portName : LogText(form));
  const std::string speed = Trimmed(s.connectSpeed);
  details += " speed " + (speed.empty() ? std::string("-") : LogText(speed));
  if (!s.IsRemote()) details += " local";
  details += s.ansiColourOn ? " colour on" : " colour off";
  if (!s.callerCharset.empty()) details += " charset " + s.callerCharset;
  LogActivity(ctx, "enter", details, platform::JournalPriority::kNotice);
}

void LogRecordAdded(DoorContext& ctx, std::string_view frequency, std::string_view description) {
  LogActivity(ctx, "add", Quoted(frequency) + " " + Quoted(description));
}

void LogAddRefused(DoorContext& ctx, std::string_view frequency, std::string_view description, std::string_view why) {
  LogActivity(ctx, "add-refused", Quoted(frequency) + " " + Quoted(description) + " " + std::string(why));
}

void LogRangeListed(DoorContext& ctx, int lowerBound, int upperBound) {
  LogActivity(ctx, "list", std::to_string(lowerBound) + "-" + std::to_string(upperBound) + " MHz");
}

namespace {

// `list` none: the database was sent.
void LogDownloadEnd(DoorContext& ctx, std::string_view protocol, const std::string& end, platform::JournalPriority priority,
                    const SentList* list) {
  struct stat st;
  const std::string path = list ? list->path : DatabasePath();
  // The file's size when the line is logged, not a count of bytes sent; a file that cannot be
  // examined counts as 0.
  const long long size = ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  const std::string file = list ? std::string(list->fileName) + " " + list->detail : kDatabaseFileName;
  LogActivity(ctx, "download", std::string(ProtocolName(protocol)) + " " + file + " " + std::to_string(size) +
                                   " bytes " + end,
              priority);
}

// Every nonzero status is a warning, including the -1 of a dsz that could not be run.
platform::JournalPriority DownloadPriority(int status) {
  return status == 0 ? platform::JournalPriority::kInfo : platform::JournalPriority::kWarning;
}

}  // namespace

void LogDownload(DoorContext& ctx, std::string_view protocol, int status, const SentList* list) {
  LogDownloadEnd(ctx, protocol, "dsz status " + std::to_string(status), DownloadPriority(status), list);
}

// The status here is the door's, so it is put in words by CauseOf: kExitIdle gives "stopped
// (idle)".
void LogDownloadStopped(DoorContext& ctx, std::string_view protocol, int exitStatus, const SentList* list) {
  LogDownloadEnd(ctx, protocol, std::string("stopped (") + CauseOf(exitStatus) + ")", platform::JournalPriority::kWarning,
                 list);
}

void LogTimeChange(DoorContext& ctx, double minutes) {
  // NumberText sets blanks around the number; trimmed, 30 reads "30 minutes".
  LogActivity(ctx, "time", Trimmed(NumberText(minutes)) + " minutes");
}

// The error trap calls this after its ERRORS.DOR entry is written. An empty device drops the "in"
// part: "70 at 400".
void LogErrorLogged(DoorContext& ctx, int number, int stage, const std::string& device) {
  LogActivity(ctx, "error", std::to_string(number) + " at " + std::to_string(stage) +
                                (device.empty() ? std::string() : " in " + LogText(device)),
              platform::JournalPriority::kError);
}

void LogLeaving(DoorContext& ctx, int status) {
  LogActivity(ctx, "leave", "status " + std::to_string(status) + " (" + CauseOf(status) + ")", LeavingPriority(status));
}

}  // namespace freqhaven
