#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "door/leaving/local_report.h"
#include "door/terminal/dual_output.h"
#include "platform/same_file_posix.h"

namespace freqhaven {
namespace {

using platform::SameFile;

bool IsTerminalOrSocket(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return isatty(fd) || S_ISSOCK(st.st_mode);
}

}  // namespace

void ReportAfterTheScreen(DoorContext& ctx, std::string_view text) { ctx.console.KeepAfterRestore(text); }

bool StderrIsCallerLine(DoorContext& ctx) {
  if (SameFile(STDERR_FILENO, ctx.line.fd())) return true;
  // Before the line is opened it may still be standard input and output.
  if (!IsTerminalOrSocket(STDERR_FILENO)) return false;
  if (ctx.console.drawn()) return false;
  return SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO);
}

void ReportLocally(DoorContext& ctx, std::string_view text) {
  try {
    LocalPrintLine(ctx, text);
    ctx.console.Flush();
  } catch (const std::exception&) {
    // The local screen is best effort here: the door is ending anyway.
  }
  // The drawn screen goes when the door gives the terminal back (it is the
  // alternate screen): the message is shown again on the terminal's own.
  if (ctx.console.KeepAfterRestore(text)) return;
  if (ctx.console.drawn() || StderrIsCallerLine(ctx)) return;
  std::string line = "freqhaven: ";
  line.append(text);
  line += '\n';
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace freqhaven
