/*
 * Turns failures of system calls into numbered exceptions and numbers into wording. ThrowErrno
 * maps an errno value to an error number and throws it in a RunError, which takes its what() text
 * from the message table. SystemReport later rebuilds a full line from the caught error. Nothing
 * here keeps state between calls.
 */
#include "common/run_error.h"

#include <cerrno>

namespace freqhaven {

// A number outside the table still gets a text, the one under default, so callers need not check
// the number first.
std::string RunErrorMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOverflow: return "Overflow";
    case kOutOfMemory: return "Out of memory";
    case kOutOfStringSpace: return "Out of string space";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kBadFileMode: return "Bad file mode";
    case kFileAlreadyOpen: return "File already open";
    case kDeviceIoError: return "Device I/O error";
    case kDiskFull: return "Disk full";
    case kInputPastEnd: return "Input past end of file";
    case kBadRecordNumber: return "Bad record number";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    case kBadFileFormat: return "Bad file format";
    default: return "Unprintable error";
  }
}

// Several errno values share one number, so the original cause cannot be recovered from the
// result: ENOSPC, EDQUOT and EFBIG all give 61. A value not listed gives 75.
int RunErrorNumberOfErrno(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return kPermissionDenied;
    case EIO: return kDeviceIoError;
    case EMFILE:
    case ENFILE: return kTooManyFiles;
    case ENOTDIR: return kPathNotFound;
    case ENAMETOOLONG: return kBadFileName;
    case ENOMEM: return kOutOfMemory;
    case EBADF: return kBadFileNameOrNumber;
    case ENXIO:
    case ENODEV: return kDeviceUnavailable;
    case EINVAL: return kIllegalFunctionCall;
    default: return kPathFileAccessError;
  }
}

// what() holds only the message for the number. The file name or other detail is reached through
// detail().
RunError::RunError(int number, std::string detail, std::string device)
    : std::runtime_error(RunErrorMessage(number)),
      number_(number),
      detail_(std::move(detail)),
      device_(std::move(device)) {}

// Takes the errno value as an argument, so a caller can save it before a clean-up call such as
// close() changes errno. The name is copied into the exception, which outlives the caller's text.
void ThrowErrno(int err, std::string_view what) {
  throw RunError(RunErrorNumberOfErrno(err), std::string(what));
}

std::string SystemReport(const RunError& error) {
  std::string report = RunErrorMessage(error.number()) + " (error " +
                       std::to_string(error.number()) + ")";
  // With number 53 and detail "a.cfg" the line is "File not found (error 53): a.cfg"; without a
  // detail it ends at the bracket.
  if (!error.detail().empty()) report += ": " + error.detail();
  return report;
}

}  // namespace freqhaven
