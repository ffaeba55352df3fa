// freqhaven: the door a BBS starts for one caller.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/help_words.h"
#include "door/door_context.h"
#include "door/run_door.h"
#include "door/startup/command_line.h"
#include "platform/posix_platform.h"

namespace {

// The directory of the running program: the protocol driver is looked for
// beside it and in ../libexec/freqhaven/ from it.
std::string ProgramDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string dir(path, static_cast<size_t>(n));
  size_t slash = dir.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
  int answered = 0;
  if (freqhaven::AnswerHelpWords(argc, argv, "freqhaven", freqhaven::kDoorUsage, answered)) return answered;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::unique_ptr<freqhaven::platform::PosixPlatform> platform;
  int status = freqhaven::kExitUntrapped;
  try {
    platform = freqhaven::platform::MakePosixPlatform();
    freqhaven::DoorContext ctx(freqhaven::DoorSession{}, *platform->line, *platform->console,
                               *platform->keyboard, *platform->waiter, *platform->clock, *platform->runner);
    ctx.programDir = ProgramDirectory();
    ctx.settings = freqhaven::platform::ReadDoorSettings();
    ctx.activityLog = freqhaven::platform::ReadActivityLogSetting();
    status = freqhaven::RunDoor(ctx, args);
  } catch (const std::exception& error) {
    // Not one of the door's run-time errors: the system's own report.
    if (platform) platform->Restore();
    std::fprintf(stderr, "freqhaven: %s\n", error.what());
    return freqhaven::kExitUntrapped;
  }
  platform->Restore();
  return status;
}
