#include "platform/key_decoder.h"

#include <string_view>

namespace freqhaven::platform {
namespace {

std::string Scan(int code) { return std::string(1, '\0') + static_cast<char>(code); }

struct Sequence {
  std::string_view bytes;
  int scanCode;
};

// What xterm, the Linux console, tmux, screen and vt100 send.
constexpr Sequence kSequences[] = {
    {"\x1bOP", 59},   {"\x1bOQ", 60},   {"\x1bOR", 61},   {"\x1bOS", 62},
    {"\x1b[11~", 59}, {"\x1b[12~", 60}, {"\x1b[13~", 61}, {"\x1b[14~", 62}, {"\x1b[15~", 63},
    {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66}, {"\x1b[20~", 67}, {"\x1b[21~", 68},
    {"\x1b[23~", 133}, {"\x1b[24~", 134},
    {"\x1b[[A", 59},  {"\x1b[[B", 60},  {"\x1b[[C", 61},  {"\x1b[[D", 62},  {"\x1b[[E", 63},
    {"\x1bOt", 63},   {"\x1bOu", 64},   {"\x1bOv", 65},   {"\x1bOl", 66},   {"\x1bOw", 67},
    {"\x1bOx", 68},
    {"\x1b[A", 72},   {"\x1b[B", 80},   {"\x1b[C", 77},   {"\x1b[D", 75},
    {"\x1bOA", 72},   {"\x1bOB", 80},   {"\x1bOC", 77},   {"\x1bOD", 75},
    {"\x1b[H", 71},   {"\x1bOH", 71},   {"\x1b[1~", 71},  {"\x1b[7~", 71},
    {"\x1b[F", 79},   {"\x1bOF", 79},   {"\x1b[4~", 79},  {"\x1b[8~", 79},
    {"\x1b[2~", 82},  {"\x1b[3~", 83},  {"\x1b[5~", 73},  {"\x1b[6~", 81},
};

// Length of a complete CSI or SS3 sequence at the start of `s`, 0 when it
// is not complete yet, -1 when `s` does not start one.
int GenericSequenceLength(std::string_view s) {
  if (s.size() < 2 || s[0] != 0x1b) return s.size() < 2 ? 0 : -1;
  if (s[1] == 'O') return s.size() >= 3 ? 3 : 0;
  if (s[1] != '[') return -1;
  for (size_t i = 2; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (c >= 0x40 && c <= 0x7e && !(i == 2 && c == '[')) return static_cast<int>(i + 1);
    if (c < 0x20 || c > 0x7e) return static_cast<int>(i);  // broken: drop what came so far
  }
  return 0;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, long long nowMs) {
  if (raw_.empty() || raw_[0] != 0x1b) escapeSinceMs_ = nowMs;
  raw_.append(bytes);
}

void KeyDecoder::Decode(long long nowMs, std::deque<std::string>& out) {
  while (!raw_.empty()) {
    unsigned char c = raw_[0];
    if (c != 0x1b) {
      out.push_back(c == 127 ? std::string("\b") : std::string(1, static_cast<char>(c)));
      raw_.erase(0, 1);
      escapeSinceMs_ = nowMs;
      continue;
    }
    std::string_view s(raw_);
    bool prefix = false;
    bool matched = false;
    for (const Sequence& seq : kSequences) {
      if (s.substr(0, seq.bytes.size()) == seq.bytes) {
        out.push_back(Scan(seq.scanCode));
        raw_.erase(0, seq.bytes.size());
        matched = true;
        break;
      }
      if (s.size() < seq.bytes.size() && seq.bytes.substr(0, s.size()) == s) prefix = true;
    }
    if (matched) {
      escapeSinceMs_ = nowMs;
      continue;
    }
    int generic = GenericSequenceLength(s);
    bool timedOut = nowMs - escapeSinceMs_ >= kEscapeWaitMs;
    if (generic > 0) {
      // A key this door has no use for: dropped whole, never typed.
      raw_.erase(0, generic);
      escapeSinceMs_ = nowMs;
      continue;
    }
    if ((prefix || generic == 0) && !timedOut) return;  // wait for the rest
    // A lone Escape (or Escape and an ordinary key).
    out.push_back("\x1b");
    raw_.erase(0, 1);
    escapeSinceMs_ = nowMs;
  }
}

int KeyDecoder::PendingMs(long long nowMs) const {
  if (raw_.empty()) return -1;
  long long left = escapeSinceMs_ + kEscapeWaitMs - nowMs;
  return left < 1 ? 1 : static_cast<int>(left);
}

}  // namespace freqhaven::platform
