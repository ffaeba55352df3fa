/*
 * Turns sz's stream of messages into the text the sysop reads, without any I/O of its own. Feed
 * cuts the incoming bytes into messages at CR or LF and hands them to TakeMessage, which either
 * updates the shared counters and flags or appends the message to the output. Feed then redraws
 * the status line from those counters if enough time has passed. Finish comes last: it takes an
 * unended message and builds the closing line, which Note may follow.
 */
#include "dsz/progress.h"

#include <cstdio>
#include <cstdlib>

namespace dsz {
namespace {

constexpr uint64_t kSectorBytes = 128;

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The number at the start of `text`, blanks before it skipped.
bool ReadNumber(std::string_view text, uint64_t* value) {
  // Reading stops at the first character that is no digit, so "   1024/   4000" gives 1024.
  // Without a digit *value stays as it was.
  text = Trim(text);
  size_t i = 0;
  uint64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
  if (i == 0) return false;
  *value = v;
  return true;
}

// 33038383 as 33,038,383.
std::string Grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 33038383 with six left and
    // with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// From 10 KB/s up the rate is whole, rounded by the added half; below that it has one decimal, so
// 8,000 bytes a second is 7.8 KB/s.
std::string Rate(double bytesPerSecond) {
  char text[32];
  if (bytesPerSecond >= 10 * 1024) {
    return Grouped(static_cast<uint64_t>(bytesPerSecond / 1024 + 0.5)) + " KB/s";
  }
  std::snprintf(text, sizeof text, "%.1f KB/s", bytesPerSecond / 1024);
  return text;
}

}  // namespace

// A width under 20, zero and negative ones included, becomes 80, so columns_ - 1 in Fit cannot
// wrap round.
ProgressLine::ProgressLine(ProgressScreen screen, std::string fileName, uint64_t fileSize,
                           std::string protocolName, int columns)
    : screen_(screen),
      fileName_(std::move(fileName)),
      fileSize_(fileSize),
      protocolName_(std::move(protocolName)),
      columns_(columns >= 20 ? static_cast<size_t>(columns) : 80) {}

std::string ProgressLine::Fit(std::string text) const {
  // One column short of the width: a full row would wrap or scroll.
  if (text.size() > columns_ - 1) text.resize(columns_ - 1);
  return text;
}

std::string ProgressLine::StatusText() const {
  const double seconds = lastProgress_ - firstProgress_;
  std::string text = "dsz: ";
  text += protocolName_;
  text += ' ';
  text += fileName_;
  text += ": " + Grouped(sent_) + " of " + Grouped(fileSize_) + " bytes";
  // The division cuts: 1,024 of 4,000 is 25%. An empty file gets no percentage, as that would
  // divide by zero.
  if (fileSize_ > 0) text += ", " + std::to_string(sent_ * 100 / fileSize_) + "%";
  if (seconds > 0) text += ", " + Rate(static_cast<double>(sent_) / seconds);
  return text;
}

void ProgressLine::TakeMessage(std::string_view message, double now, std::string& out) {
  // Trimming turns the closing header's "Sending: " into the exact "Sending:" compared below; the
  // empty message between a CR and an LF is dropped.
  message = Trim(message);
  if (message.empty()) return;
  uint64_t bytes = 0;
  bool progress = false;
  if (StartsWith(message, "Bytes Sent:")) {
    progress = ReadNumber(message.substr(11), &bytes);
  } else if (size_t at = message.find("sectors/kbytes sent:"); at != std::string_view::npos) {
    progress = ReadNumber(message.substr(at + 20), &bytes);
    // 32 sectors are 4,096 bytes, which the cut below makes 4,000 for a file of that size.
    bytes *= kSectorBytes;
  } else if (StartsWith(message, "Sending") || message == "Transfer complete") {
    complete_ = complete_ || message == "Transfer complete";
    // YMODEM's closing header has no file name: every file is through.
    if (message == "Sending:") batchEnded_ = complete_ = true;
    // YMODEM's and ZMODEM's "Sending: FILE" comes once the receiver has
    // answered; XMODEM's "Sending FILE, N blocks" comes before.
    answered_ = answered_ || StartsWith(message, "Sending:");
    return;  // dsz says these itself
  }
  // The closing header's own count ("0/0") is not the file's.
  if (progress && batchEnded_) return;
  if (progress) {
    // Xmodem and Ymodem pad the last block.
    if (fileSize_ > 0 && bytes > fileSize_) bytes = fileSize_;
    if (!sawProgress_) firstProgress_ = now;
    sawProgress_ = true;
    lastProgress_ = now;
    sent_ = bytes;
    return;
  }
  // Anything else (an error, a retry) is worth a line of its own.
  switch (screen_) {
    case ProgressScreen::kStatusLine:
      out += "\r\x1b[K";
      out += Fit(std::string(message));
      out += "\r\n";
      lineShown_ = false;
      lastDraw_ = -1;  // the status line again at once
      break;
    case ProgressScreen::kSummary:
      out += std::string(message) + "\n";
      break;
    case ProgressScreen::kNothing:
      break;
  }
}

std::string ProgressLine::Feed(std::string_view bytes, double now) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      TakeMessage(partial_, now, out);
      partial_.clear();
    } else if (partial_.size() < 4096) {
      // Past 4096 bytes the rest of a message is dropped until its CR or LF, so partial_ stays
      // bounded.
      partial_ += c;
    }
  }
  // Checked once all bytes of the call are taken, so many reports in one read cost one redraw. A
  // report that comes too soon is only stored, for a later call or Finish to show.
  if (screen_ == ProgressScreen::kStatusLine && sawProgress_ &&
      (lastDraw_ < 0 || now - lastDraw_ >= kRedrawSeconds)) {
    out += '\r';
    out += Fit(StatusText());
    out += "\x1b[K";
    lineShown_ = true;
    lastDraw_ = now;
  }
  return out;
}

std::string ProgressLine::Finish(double now) {
  std::string out;
  // No CR or LF will come any more, so a "Transfer complete" left without one still counts here.
  TakeMessage(partial_, now, out);
  partial_.clear();
  if (screen_ == ProgressScreen::kNothing) return out;
  std::string text;
  if (complete_) {
    // Measured from the first report to the last, so waiting before or after them does not lower
    // the rate. A single report gives 0.0 s and no rate.
    const double seconds = lastProgress_ - firstProgress_;
    char time[32];
    std::snprintf(time, sizeof time, "%.1f s", seconds);
    text = "dsz: ";
    text += fileName_;
    text += " sent by " + protocolName_ + ": " + Grouped(fileSize_) + " bytes in " + time;
    if (seconds > 0) text += ", " + Rate(static_cast<double>(sent_) / seconds);
  } else if (sawProgress_) {
    text = "dsz: ";
    text += fileName_;
    text += " not sent in full by " + protocolName_ + ": " + Grouped(sent_) + " of " +
            Grouped(fileSize_) + " bytes";
  } else {
    return out + (lineShown_ ? "\r\n" : "");
  }
  if (screen_ == ProgressScreen::kStatusLine) {
    out += '\r';
    out += Fit(text);
    out += "\x1b[K\r\n";
  } else {
    out += text;
    out += '\n';
  }
  return out;
}

std::string ProgressLine::Note(std::string_view message) const {
  switch (screen_) {
    case ProgressScreen::kStatusLine:
      return "\r\x1b[K" + Fit(std::string(message)) + "\r\n";
    case ProgressScreen::kSummary:
      return std::string(message) + "\n";
    case ProgressScreen::kNothing:
      break;
  }
  return "";
}

}  // namespace dsz
