// A drop file as the BBS left it (read, never created or changed), split
// the ways the readers need: text lines or fixed records; and the fields
// several readers take alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "door/door_session.h"

namespace freqhaven {

// One drop file as read from disk. `path` is the name it was found under;
// the errors raised while parsing it carry that name.
struct DropFileBytes {
  std::string path;
  std::string bytes;
};

// No drop file is anywhere near this long; reading stops here, so a path
// that names an endless device still ends.
inline constexpr size_t kDropFileByteLimit = size_t{16} << 20;

// The bytes of the file at `path`, found without regard to case. A missing
// file: error 53, and the other open and read errors by their numbers.
DropFileBytes ReadDropFileBytes(const std::string& path);

// The file's lines one by one; a line ends at CR LF or a lone LF.
class DropFileLines {
 public:
  explicit DropFileLines(const DropFileBytes& file) : file_(file) {}
  // The next line without its end; none left: error 62.
  std::string Next();

 private:
  const DropFileBytes& file_;
  size_t pos_ = 0;
};

inline constexpr size_t kDropRecordLength = 128;

// Record `recordNumber` (from 1) of a file of 128-byte records; a file
// that ends before the record does: error 62.
std::string DropRecord(const DropFileBytes& file, double recordNumber);

// The drop file's node number, used when the command line gave none: a
// whole number from 1 to kMaxDropFileNode, anything else is ignored.
void TakeDropFileNode(DoorSession& session, std::string_view text);
inline constexpr double kMaxDropFileNode = 65535;

// Minutes left as a drop file gives them: 0 (no limit) for none, zero or
// less; capped so that no timer built from it can overflow (writers put
// 32719 and more there for "unlimited").
double MinutesLeftOf(double minutes);
inline constexpr double kMaxMinutesLeft = 99999;

}  // namespace freqhaven
