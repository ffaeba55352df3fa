// For the tests of this directory: the bytes the caller's line carries for
// the screens' common pieces (plain mode, a remote caller).
#pragma once

#include <string>

#include "door/testing/fake_platform.h"
#include "door/testing/scratch_dir.h"

namespace freqhaven::testing {

inline const std::string kClear = "\x1b[2J\x1b[H";
inline const std::string kCrLf = "\r\n";
inline const std::string kPausePrompt =
    std::string(19, ' ') + "H i t   R e t u r n   T o   C o n t i n u e \r\n";

// The colour sequence sent before every print in colour mode (background 0).
inline std::string Colour(int colour) {
  std::string s = "\x1b[0m\x1b[3" + std::to_string(colour % 8) + ";40";
  if (colour >= 16) s += ";5";
  if (colour % 16 >= 8) s += ";1";
  return s + "m";
}

// A remote caller in plain mode.
inline void PlainCaller(FakeDoor& door) {
  door.ctx.session.localMode = 0;
  door.ctx.session.ansiColourOn = 0;
  door.ctx.session.callerFirstName = "JOHN";
  door.ctx.session.callerLastName = "SMITH";
  door.ctx.session.programTitle = "Freqhaven 1.00";
  door.ctx.session.nodeText = " 1";
  door.ctx.session.timeOn = "14:03:22";
}

// How many times `needle` occurs in `hay`.
inline int Occurrences(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace freqhaven::testing
