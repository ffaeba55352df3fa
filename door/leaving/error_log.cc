#include "door/leaving/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_names.h"
#include "common/numeric.h"
#include "common/regular_file.h"
#include "common/retry_interrupted.h"
#include "common/run_error.h"

namespace freqhaven {

void AppendErrorLog(DoorContext& ctx, int number, int stage, const std::string& device) {
  std::string entry = "Error >" + NumberText(number) + " File >" + ctx.session.programTitle + " Date >" +
                      ctx.clock.Date() + " " + ctx.clock.TimeOfDay() + "\r\n";
  entry += "At line #" + NumberText(stage) + "\r\n";
  entry += "Error in : " + device + "\r\n";

  const std::string path = FindFileNoCase(kErrorLogName);
  // A FIFO in the log's place would block the append until a reader came.
  int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT);
  // One write, so that entries of several nodes never interleave.
  const ssize_t n = RetryInterrupted([&] { return write(fd, entry.data(), entry.size()); });
  const int err = n < 0 ? errno : ENOSPC;
  const bool whole = n >= 0 && static_cast<size_t>(n) == entry.size();
  if (close(fd) != 0 && whole) ThrowErrno(errno, path);
  // A short write to a regular file means the disk is full.
  if (!whole) ThrowErrno(err, path);
}

}  // namespace freqhaven
