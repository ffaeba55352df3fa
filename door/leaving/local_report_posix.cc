#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "door/leaving/local_report.h"
#include "door/terminal/dual_output.h"

namespace freqhaven {
namespace {

bool SameFile(int a, int b) {
  struct stat sa, sb;
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsTerminalOrSocket(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  return isatty(fd) || S_ISSOCK(st.st_mode);
}

}  // namespace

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
  if (ctx.console.drawn() || StderrIsCallerLine(ctx)) return;
  std::string line = "freqhaven: ";
  line.append(text);
  line += '\n';
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

}  // namespace freqhaven
