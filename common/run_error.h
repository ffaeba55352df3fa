// Run-time errors of both programs: one exception type that carries the
// error number (the numbers the door's error trap tests and logs) and,
// in the door, the stage of the code that raised it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace freqhaven {

// The error numbers the system names.
enum RunErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  // Numbers of our own, for conditions the table above does not name.
  kBadFileFormat = 90,   // a database line that does not hold two fields
};

// The system's message for an error number ("File not found").
std::string RunErrorMessage(int number);

// The one place where an errno value becomes a run-time error number.
int RunErrorNumberOfErrno(int err);

class RunError : public std::runtime_error {
 public:
  explicit RunError(int number, std::string detail = "", std::string device = "");
  int number() const { return number_; }
  // The device name of a device-level error; empty where Linux names none.
  const std::string& device() const { return device_; }
  const std::string& detail() const { return detail_; }

 private:
  int number_;
  std::string detail_;
  std::string device_;
};

// Throws the run-time error for errno value `err`; `what` names the file.
[[noreturn]] void ThrowErrno(int err, std::string_view what);

// "File not found (error 53): FREQHAVEN.DAT", for the utilities' reports.
std::string SystemReport(const RunError& error);

}  // namespace freqhaven
