#include "common/codec/key_decoder.h"

#include <algorithm>
#include <string_view>

namespace freqhaven::platform {
namespace {

constexpr unsigned char kEscape = 0x1b, kDelete = 127, kErase = 8, kEnter = 13;
constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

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

bool InRange(unsigned char c, int low, int high) { return c >= low && c <= high; }

// A character as a key: DEL is the erase key, as BS is.
unsigned char ErasedAs(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b == kDelete ? kErase : b;
}

int ScanOf(std::string_view sequence) {
  for (const Sequence& seq : kSequences)
    if (seq.bytes == sequence) return seq.scanCode;
  return 0;
}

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

// What the caller's terminal sends by itself: a cursor position, a status,
// device attributes, a window report.
bool IsReply(std::string_view csi) {
  const char final = csi.back();
  const bool privateReply = csi.size() > 3 && (csi[2] == '?' || csi[2] == '>' || csi[2] == '=');
  return privateReply || final == 'R' || final == 'n' || final == 'c' || final == 't' || final == 'y';
}

// Length of the telnet command at the start of `s` (an IAC there), or 0
// for IAC IAC, the data byte 255.
size_t TelnetCommandLength(std::string_view s) {
  if (s.size() < 2) return 1;
  const auto c = static_cast<unsigned char>(s[1]);
  if (c == kIac) return 0;
  if (c >= kWill && c <= kDont) return std::min<size_t>(3, s.size());
  if (c == kSb) {
    for (size_t j = 2; j + 1 < s.size(); ++j)
      if (static_cast<unsigned char>(s[j]) == kIac && static_cast<unsigned char>(s[j + 1]) == kSe) return j + 2;
    return s.size();
  }
  return 2;
}

// The caller's escape sequence at the start of `s` (an Escape there): how
// many bytes it takes, 0 when its rest is still to come; `key` is set when
// it is a key (a cursor or function key).
size_t CallerSequence(std::string_view s, Key& key, bool& isKey, int& reportedColumn) {
  isKey = false;
  if (s.size() < 2) return 0;
  const auto kind = static_cast<unsigned char>(s[1]);
  const size_t cap = std::min(s.size(), kMostSequenceBytes);
  if (kind == '[' || kind == 'O') {
    for (size_t i = 2; i < cap; ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      const bool parameter = kind == '[' && (InRange(c, 0x20, 0x3f) || (i == 2 && c == '['));
      if (parameter) continue;
      // Broken by a byte no sequence holds (an Enter among them): what came
      // so far is dropped, that byte is a key of its own.
      if (!InRange(c, 0x40, 0x7e)) return i;
      const std::string_view whole = s.substr(0, i + 1);
      if (kind == '[' && IsReply(whole)) {
        if (reportedColumn == 0) reportedColumn = CursorReportColumn(whole);
        return i + 1;
      }
      const int scan = ScanOf(whole);
      key = Key{0, static_cast<unsigned char>(scan ? scan : Key::kUnknownScan)};
      isKey = true;
      return i + 1;
    }
    return s.size() >= kMostSequenceBytes ? kMostSequenceBytes : 0;
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
    // A string reply: ends at BEL or at ESC backslash.
    for (size_t i = 2; i < cap; ++i) {
      if (s[i] == '\a') return i + 1;
      if (s[i] == '\r') return i;
      if (s[i] == 0x1b && i + 1 < s.size() && s[i + 1] == '\\') return i + 2;
      if (s[i] == 0x1b && i + 1 == s.size()) return 0;
    }
    return s.size() >= kMostSequenceBytes ? kMostSequenceBytes : 0;
  }
  return 1;  // a lone Escape: nothing, and what follows is a key of its own
}

}  // namespace

int CursorReportColumn(std::string_view bytes) {
  if (bytes.substr(0, 2) != "\x1b[") return 0;
  size_t i = 2;
  int row = 0, column = 0;
  bool rowDigits = false, columnDigits = false;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && row < 10000) {
    row = row * 10 + (bytes[i++] - '0');
    rowDigits = true;
  }
  if (!rowDigits || i >= bytes.size() || bytes[i++] != ';') return 0;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && column < 10000) {
    column = column * 10 + (bytes[i++] - '0');
    columnDigits = true;
  }
  return columnDigits && i < bytes.size() && bytes[i] == 'R' ? column : 0;
}

void KeyDecoder::Feed(std::string_view bytes, long long nowMs) {
  if (raw_.empty() || raw_[0] != 0x1b) escapeSinceMs_ = nowMs;
  raw_.append(bytes);
}

void KeyDecoder::Decode(long long nowMs, std::vector<Key>& out) {
  if (side_ == KeySide::kCaller) {
    DecodeCaller(out);
  } else {
    DecodeSysop(nowMs, out);
  }
}

void KeyDecoder::DecodeCaller(std::vector<Key>& out) {
  const std::string_view s(raw_);
  size_t at = 0;
  while (at < s.size()) {
    const auto c = static_cast<unsigned char>(s[at]);
    if (c == kEscape) {
      Key key;
      bool isKey;
      const size_t length = CallerSequence(s.substr(at), key, isKey, reportedColumn_);
      if (length == 0) break;  // held for the rest
      if (isKey) out.push_back(key);
      at += length;
    } else if (c == kIac) {
      // A telnet command on a raw line: its bytes are no typed keys.
      const size_t length = TelnetCommandLength(s.substr(at));
      if (length == 0) {
        out.push_back(Key{kIac});
        out.push_back(Key{kIac, 0, false});
        at += 2;
        continue;
      }
      for (size_t i = 0; i < length; ++i) out.push_back(Key{ErasedAs(s[at + i]), 0, false});
      at += length;
    } else {
      // A run of plain characters at once: a flood is mostly that.
      size_t end = at + 1;
      while (end < s.size() && s[end] != static_cast<char>(kEscape) && s[end] != static_cast<char>(kIac)) ++end;
      const size_t first = out.size();
      out.resize(first + (end - at));
      Key* key = out.data() + first;
      for (const char* p = s.data() + at; p != s.data() + end; ++p, ++key) key->byte = ErasedAs(*p);
      at = end;
    }
  }
  raw_.erase(0, at);
}

void KeyDecoder::DecodeSysop(long long nowMs, std::vector<Key>& out) {
  while (!raw_.empty()) {
    unsigned char c = raw_[0];
    if (c != 0x1b) {
      out.push_back(Key{c == kDelete ? kErase : c});
      raw_.erase(0, 1);
      escapeSinceMs_ = nowMs;
      continue;
    }
    std::string_view s(raw_);
    bool prefix = false;
    bool matched = false;
    for (const Sequence& seq : kSequences) {
      if (s.substr(0, seq.bytes.size()) == seq.bytes) {
        out.push_back(Key{0, static_cast<unsigned char>(seq.scanCode)});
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
    out.push_back(Key{kEscape});
    raw_.erase(0, 1);
    escapeSinceMs_ = nowMs;
  }
}

int KeyDecoder::PendingMs(long long nowMs) const {
  if (raw_.empty() || side_ == KeySide::kCaller) return -1;
  long long left = escapeSinceMs_ + kEscapeWaitMs - nowMs;
  return left < 1 ? 1 : static_cast<int>(left);
}

}  // namespace freqhaven::platform
