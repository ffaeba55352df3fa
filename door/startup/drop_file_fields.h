// Pieces the text drop-file readers share: lines of the file's bytes, the
// node number a drop file carries, the minutes left it gives.
#pragma once

#include <string>
#include <string_view>

#include "door/door_session.h"

namespace freqhaven {

// The lines of a text drop file's bytes. A line ends at CR LF or a lone
// LF; the last one may have no end.
class DropFileText {
 public:
  // `name` goes into the error raised when the file runs out.
  DropFileText(std::string_view bytes, std::string name) : bytes_(bytes), name_(std::move(name)) {}
  // The next line without its end; none left: error 62.
  std::string Next();

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  std::string name_;
};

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
