/*
 * Gathers console output in pending_ until a flush writes it out. Text and colour changes only
 * append, in call order. Finish resets the colour before its flush.
 */
#include "maint/console_writer.h"

#include <unistd.h>

#include <cerrno>

#include "common/cp437.h"
#include "common/retry_interrupted.h"

namespace freqhaven {

std::string ConsoleWriter::ColourSequence(int colour) {
  // The leading 0 clears earlier bold and blink; colour 12 gives ESC [0;34;1m.
  std::string sgr = "\x1b[0;3";
  sgr.push_back(static_cast<char>('0' + (colour & 7)));
  if (colour & 8) sgr += ";1";
  if (colour & 16) sgr += ";5";
  sgr.push_back('m');
  return sgr;
}

void ConsoleWriter::ClearScreen() {
  if (terminal_) pending_ += "\x1b[2J\x1b[H";
}

void ConsoleWriter::SetColour(int colour) {
  if (!terminal_ || colour == colour_) return;
  colour_ = colour;
  pending_ += ColourSequence(colour);
}

void ConsoleWriter::Text(std::string_view cp437) { pending_ += Utf8FromCp437(cp437); }

void ConsoleWriter::Line(std::string_view cp437) {
  Text(cp437);
  pending_.push_back('\n');
}

void ConsoleWriter::Finish() {
  if (terminal_ && colour_ != -1) {
    pending_ += "\x1b[0m";
    // As -1 is no colour number, the next SetColour sends its sequence again.
    colour_ = -1;
  }
  Flush();
}

void ConsoleWriter::Flush() {
  // The console is only a report: a closed or full output must not stop
  // the rewrite, so write errors are let go.
  size_t done = 0;
  while (done < pending_.size()) {
    const ssize_t n = RetryInterrupted([&] { return ::write(fd_, pending_.data() + done, pending_.size() - done); });
    if (n <= 0) break;
    done += n;
  }
  // Bytes left by a failed write are dropped too, so later flushes don't retry them.
  pending_.clear();
}

}  // namespace freqhaven
