// havensort's console: standard output, in colour when it is a terminal.
// Texts are CP437 and shown as UTF-8; colours are the system's colour numbers
// (0-7 black..white in ANSI order, +8 bright, +16 blinking) sent as ANSI SGR.
// When standard output is not a terminal no escape sequence is written.
#pragma once

#include <string>
#include <string_view>

namespace freqhaven {

class ConsoleWriter {
 public:
  ConsoleWriter(int fd, bool terminal) : fd_(fd), terminal_(terminal) {}
  ~ConsoleWriter() { Flush(); }

  void ClearScreen();
  void SetColour(int colour);
  void Text(std::string_view cp437);
  void Line(std::string_view cp437 = {});
  // Puts the terminal's own colours back, then flushes.
  void Finish();
  void Flush();

  // The SGR sequence of a colour number: ESC [0;3f[;1][;5]m.
  static std::string ColourSequence(int colour);

 private:
  int fd_;
  bool terminal_;
  int colour_ = -1;
  std::string pending_;
};

}  // namespace freqhaven
