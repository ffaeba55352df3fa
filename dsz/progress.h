// What the sysop sees of a transfer: sz's progress messages (several a
// kilobyte, on its standard error) turned into one status line that says
// what is sent, how much of it and how fast, redrawn in place a few times a
// second at most. sz's other messages pass as lines of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace dsz {

enum class ProgressScreen {
  kStatusLine,  // a terminal: the line redrawn in place
  kSummary,     // a file or a pipe: no redrawing, one line at the end
  kNothing,     // no sysop's screen, or it is the caller's line
};

// The texts to write, from sz's standard error as it comes. No I/O.
class ProgressLine {
 public:
  static constexpr double kRedrawSeconds = 0.25;

  ProgressLine(ProgressScreen screen, std::string fileName, uint64_t fileSize,
               std::string protocolName, int columns = 80);

  // Takes the next bytes sz wrote at `now` (seconds); returns what to write.
  std::string Feed(std::string_view bytes, double now);
  // sz has gone: the last state and the end of the line.
  std::string Finish(double now);
  // 0 until sz has said that the receiver answered it (its first file
  // header or its first progress), then a number that changes whenever sz
  // reports more bytes sent.
  uint64_t Reported() const { return sawProgress_ ? sent_ + 2 : answered_ ? 1 : 0; }
  // The bytes sz has reported sent, 0 before its first report.
  uint64_t Sent() const { return sawProgress_ ? sent_ : 0; }
  // sz is sending YMODEM's closing header (a file header with no name):
  // every file has been received and answered, only the answer to that
  // header is left.
  bool BatchEnded() const { return batchEnded_; }
  // A message of dsz's own after Finish (why the transfer was ended), on a
  // line of its own below the last state.
  std::string Note(std::string_view message) const;

 private:
  void TakeMessage(std::string_view message, double now, std::string& out);
  std::string StatusText() const;
  std::string Fit(std::string text) const;

  ProgressScreen screen_;
  std::string fileName_;
  uint64_t fileSize_;
  std::string protocolName_;
  size_t columns_;
  std::string partial_;  // a message not yet ended by CR or LF
  bool sawProgress_ = false;
  bool complete_ = false;
  bool answered_ = false;
  bool batchEnded_ = false;
  bool lineShown_ = false;  // a status line stands on the screen
  uint64_t sent_ = 0;
  double firstProgress_ = 0, lastProgress_ = 0, lastDraw_ = -1;
};

// Reads sz's standard error from `fromSz` (owned: closed at the end) on a
// thread of its own and writes the progress to `screen`, which the kind
// says how to use. The pipe is always drained, so sz never waits on it,
// and never waited on: Finish takes what is there once sz has exited,
// however long anything else holds the pipe.
class ProgressRelay {
 public:
  // Told, on the relay's thread, the bytes sz has reported sent whenever
  // that changes, and when (seconds); returns how long sz's next messages
  // may gather before they are looked at (0: as they come).
  using SentWatch = std::function<int(uint64_t sent, double now)>;

  ProgressRelay(int fromSz, int screen, ProgressLine line, SentWatch sentWatch = {});
  ~ProgressRelay();
  ProgressRelay(const ProgressRelay&) = delete;
  ProgressRelay& operator=(const ProgressRelay&) = delete;
  // False when no thread could be started: nothing reads the pipe, so sz
  // must not be given it.
  bool Running() const;
  // ProgressLine::Reported of what sz has written so far.
  uint64_t reported() const { return reported_; }
  // ProgressLine::BatchEnded of what sz has written so far.
  bool batchEnded() const { return batchEnded_; }
  // sz has exited: takes what it left in the pipe and ends the line, then
  // writes `message` (dsz's reason for ending the transfer, if any) on a
  // line of its own.
  void Finish(std::string_view message = {});

 private:
  void Run();
  // Reads what the pipe holds now; false at its end.
  bool Take();
  void Show(const std::string& text);
  int fromSz_;
  int screen_;
  ProgressLine line_;
  SentWatch sentWatch_;
  uint64_t lastSent_ = 0;
  int gatherMs_;
  std::atomic<uint64_t> reported_{0};
  std::atomic<bool> batchEnded_{false};
  int stop_[2] = {-1, -1};  // written once by Finish: the thread ends
  std::thread thread_;
  bool finished_ = false;
};

// How to use `fd` (dsz's standard error) for progress, given the caller's
// line `lineIn`, `lineOut`: never the caller's line itself.
ProgressScreen ScreenKind(int fd, int lineIn, int lineOut);
// The width of the terminal on `fd`, or 80.
int ScreenColumns(int fd);

}  // namespace dsz
