// The one implementation of how the database file is read: the field rules
// and the line count. The door streams the file through it in chunks;
// havensort runs it over the whole file in memory. Both must agree byte for
// byte, so the rules live here once, over a cursor and a sink.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/retry_interrupted.h"
#include "common/run_error.h"

namespace freqhaven::database {

inline constexpr unsigned char kEndOfFileMark = 26;

// The first null byte or end-of-file mark in [p, end), or end.
inline const char* FindNullOrEndMark(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kEndOfFileMark));
  for (; end - p >= 16; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, mark)));
    if (hits) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; p < end; ++p)
    if (*p == 0 || static_cast<unsigned char>(*p) == kEndOfFileMark) return p;
  return end;
}

// A table of the bytes at which a run of field text stops. Null bytes and the
// end-of-file mark always stop a run: the cursor deals with them.
struct StopSet {
  bool stop[256] = {};
  constexpr StopSet(std::string_view bytes) {
    stop[0] = true;
    stop[kEndOfFileMark] = true;
    for (char c : bytes) stop[static_cast<unsigned char>(c)] = true;
  }
};
inline constexpr StopSet kQuotedStops{"\""};
inline constexpr StopSet kUnquotedStops{",\r\n"};

// Bytes of the file, either all in memory (fd < 0) or refilled from an open
// file a chunk at a time. Null bytes are invisible to its users; the data
// ends at the physical end or at the first byte 26.
class ByteCursor {
 public:
  // In memory: the bytes must outlive the cursor, and so do the runs.
  ByteCursor(const char* data, size_t size) : p_(data), end_(data + size), base_(data) {}
  // Streaming: `buffer` of `capacity` bytes is refilled from `fd`; a run is
  // valid only until the next call.
  ByteCursor(int fd, char* buffer, size_t capacity)
      : p_(buffer), end_(buffer), base_(buffer), fd_(fd), buffer_(buffer), capacity_(capacity) {}

  // The next byte, or -1 at the end of the data.
  int Peek() {
    for (;;) {
      while (p_ < end_ && *p_ == 0) ++p_;
      if (p_ < end_) {
        if (static_cast<unsigned char>(*p_) == kEndOfFileMark) {
          ended_ = true;
          return -1;
        }
        return static_cast<unsigned char>(*p_);
      }
      if (!Refill()) return -1;
    }
  }
  // Steps over the byte Peek() returned.
  void Next() { ++p_; }

  // The longest run of bytes from here that holds no byte of `stops`; may be
  // empty. Runs stop at a chunk's end too.
  std::string_view Run(const StopSet& stops) {
    const char* start = p_;
    while (p_ < end_ && !stops.stop[static_cast<unsigned char>(*p_)]) ++p_;
    return std::string_view(start, p_ - start);
  }

  // Offset of the cursor from the start of the data (in memory only).
  size_t Offset() const { return p_ - base_; }

  // The common case made quick: when the bytes from here are a whole line
  // as WriteRecord writes it ("freq","desc" CR LF) with no null byte or
  // end-of-file mark in it, steps over the line and gives its fields and
  // its bytes. Two ReadField calls would give the same fields and stop at
  // the same place; otherwise nothing is taken. Streaming, the line must lie
  // whole in the chunk at hand, and the views last until the next call.
  bool TakeWrittenLine(std::string_view* frequency, std::string_view* description,
                       std::string_view* line) {
    const char* p = p_;
    if (p >= end_ || *p != '"') return false;
    if (!cleanKnown_ || cleanEnd_ < p) {
      cleanEnd_ = FindNullOrEndMark(p, end_);
      cleanKnown_ = true;
    }
    const char* limit = cleanEnd_;  // [p, limit) holds no null or mark
#if defined(__SSE2__)
    // Most lines are short: find their quotes in one look at 64 bytes.
    if (limit - p >= 64) {
      const __m128i quotes = _mm_set1_epi8('"');
      uint64_t mask = 0;
      for (int i = 0; i < 4; ++i) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        mask |= static_cast<uint64_t>(static_cast<uint16_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quotes))))
                << (16 * i);
      }
      mask &= ~uint64_t{1};
      if (mask) {
        const int q = __builtin_ctzll(mask);
        if (q > 61) return TakeWrittenLineLong(frequency, description, line);
        if (p[q + 1] != ',' || p[q + 2] != '"') return false;
        const uint64_t after = q + 3 < 64 ? mask >> (q + 3) : 0;
        if (after) {
          const int r = q + 3 + __builtin_ctzll(after);
          if (r > 61) return TakeWrittenLineLong(frequency, description, line);
          if (p[r + 1] != '\r' || p[r + 2] != '\n') return false;
          *frequency = std::string_view(p + 1, q - 1);
          *description = std::string_view(p + q + 3, r - (q + 3));
          *line = std::string_view(p, r + 3);
          p_ = p + r + 3;
          return true;
        }
      }
    }
#endif
    return TakeWrittenLineLong(frequency, description, line);
  }

 private:
  bool TakeWrittenLineLong(std::string_view* frequency, std::string_view* description,
                           std::string_view* line) {
    const char* p = p_;
    const char* limit = cleanEnd_;
    auto quote = [limit](const char* from) {
      return static_cast<const char*>(std::memchr(from, '"', limit - from));
    };
    const char* q = quote(p + 1);
    if (!q || limit - q < 3 || q[1] != ',' || q[2] != '"') return false;
    const char* r = quote(q + 3);
    if (!r || limit - r < 3 || r[1] != '\r' || r[2] != '\n') return false;
    *frequency = std::string_view(p + 1, q - (p + 1));
    *description = std::string_view(q + 3, r - (q + 3));
    *line = std::string_view(p, r + 3 - p);
    p_ = r + 3;
    return true;
  }

  bool Refill() {
    if (fd_ < 0 || ended_) return false;
    for (;;) {
      const ssize_t n = RetryInterrupted([&] { return ::read(fd_, buffer_, capacity_); });
      if (n < 0) ThrowErrno(errno, "reading the frequency file");
      if (n == 0) {
        ended_ = true;
        return false;
      }
      p_ = buffer_;
      end_ = buffer_ + n;
      cleanKnown_ = false;  // the clean stretch was the last chunk's
      return true;
    }
  }

  const char* p_;
  const char* end_;
  const char* base_;
  int fd_ = -1;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  bool ended_ = false;
  bool cleanKnown_ = false;
  const char* cleanEnd_ = nullptr;
};

// A field gathered as an owned string (the streaming reader).
struct StringSink {
  std::string text;
  void Append(std::string_view piece) { text.append(piece); }
  bool Empty() const { return text.empty(); }
  void TrimTrailingSpaces() {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    text.resize(n);
  }
};

// A field as a view into the in-memory file when its bytes lie together
// (nearly always); gathered into a new string of `arena` when a null byte or
// a dropped line feed splits it. The arena must outlive the view.
template <class Arena>
struct ViewSink {
  Arena* arena;
  std::string_view view;
  std::string* copy = nullptr;

  explicit ViewSink(Arena* where) : arena(where) {}
  void Append(std::string_view piece) {
    if (piece.empty()) return;
    if (!copy) {
      if (view.empty()) {
        view = piece;
        return;
      }
      if (view.data() + view.size() == piece.data()) {
        view = std::string_view(view.data(), view.size() + piece.size());
        return;
      }
      copy = &arena->emplace_back(view);
    }
    copy->append(piece);
  }
  bool Empty() const { return copy ? copy->empty() : view.empty(); }
  void TrimTrailingSpaces() {
    if (copy) {
      size_t n = copy->size();
      while (n > 0 && (*copy)[n - 1] == ' ') --n;
      copy->resize(n);
    } else {
      size_t n = view.size();
      while (n > 0 && view[n - 1] == ' ') --n;
      view = view.substr(0, n);
    }
  }
  std::string_view Result() const { return copy ? std::string_view(*copy) : view; }
};

// Reads one field. Starting a field when no data is left: error 62.
template <class Sink>
void ReadField(ByteCursor& in, Sink& out) {
  int c = in.Peek();
  while (c == ' ') {
    in.Next();
    c = in.Peek();
  }
  if (c < 0) throw RunError(kInputPastEnd);

  if (c == '"') {
    // Everything up to the next quote, commas and line ends included.
    in.Next();
    for (;;) {
      out.Append(in.Run(kQuotedStops));
      c = in.Peek();
      if (c < 0) break;
      if (c == '"') {
        in.Next();
        break;
      }
    }
    c = in.Peek();
    while (c == ' ') {
      in.Next();
      c = in.Peek();
    }
    if (c == ',') {
      in.Next();
    } else if (c == '\r') {
      in.Next();
      if (in.Peek() == '\n') in.Next();
    }
    return;
  }

  // A hand-edited field: up to a comma or a carriage return. Line feeds are
  // dropped, and so is a carriage return right after one; leading blanks and
  // tabs and trailing spaces go.
  bool afterDroppedLineFeed = false;
  for (;;) {
    c = in.Peek();
    if (c < 0) break;
    if (c == ',') {
      in.Next();
      break;
    }
    if (c == '\n') {
      in.Next();
      afterDroppedLineFeed = true;
      continue;
    }
    if (c == '\r') {
      in.Next();
      if (afterDroppedLineFeed) {
        afterDroppedLineFeed = false;
        continue;
      }
      if (in.Peek() == '\n') in.Next();
      break;
    }
    afterDroppedLineFeed = false;
    if (out.Empty() && (c == ' ' || c == '\t')) {
      in.Next();
      continue;
    }
    out.Append(in.Run(kUnquotedStops));
  }
  out.TrimTrailingSpaces();
}

// Counts lines as the record count does: a line ends at a carriage return,
// a line feed right after it belongs to it, a last line without a line end
// counts, null bytes are invisible and the data ends at the first byte 26.
class LineCounter {
 public:
  // Feeds the next bytes of the file; false once the end-of-file mark is seen
  // (later bytes are not data).
  bool Feed(const char* data, size_t size) {
    if (ended_) return false;
    const void* mark = std::memchr(data, kEndOfFileMark, size);
    if (mark) {
      size = static_cast<const char*>(mark) - data;
      ended_ = true;
    }
    const char* end = data + size;
    const char* lastCr = nullptr;
    lines_ += CountCarriageReturns(data, size, &lastCr);
    const char* tail = data;
    if (lastCr) {
      tail = lastCr + 1;
      pendingLineFeed_ = true;
      tailHasText_ = false;
    }
    for (; tail < end; ++tail) {
      char c = *tail;
      if (c == 0) continue;
      if (c == '\n' && pendingLineFeed_) {
        pendingLineFeed_ = false;
        continue;
      }
      pendingLineFeed_ = false;
      tailHasText_ = true;
    }
    return !ended_;
  }
  int64_t Lines() const { return lines_ + (tailHasText_ ? 1 : 0); }

 private:
  static int64_t CountCarriageReturns(const char* data, size_t size, const char** last) {
    const void* lastCr = ::memrchr(data, '\r', size);
    if (!lastCr) return 0;
    *last = static_cast<const char*>(lastCr);
    size = *last + 1 - data;
    int64_t count = 0;
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: each CR adds one to its lane's byte counter,
    // summed before a counter could pass 255.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    while (size - i >= 64) {
      size_t blocks = std::min<size_t>((size - i) / 64, 127);
      __m128i a = zero, b = zero;
      for (size_t k = 0; k < blocks; ++k, i += 64) {
        const __m128i* p = reinterpret_cast<const __m128i*>(data + i);
        a = _mm_sub_epi8(a, _mm_cmpeq_epi8(_mm_loadu_si128(p), cr));
        b = _mm_sub_epi8(b, _mm_cmpeq_epi8(_mm_loadu_si128(p + 1), cr));
        a = _mm_sub_epi8(a, _mm_cmpeq_epi8(_mm_loadu_si128(p + 2), cr));
        b = _mm_sub_epi8(b, _mm_cmpeq_epi8(_mm_loadu_si128(p + 3), cr));
      }
      __m128i sums = _mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero));
      count += _mm_cvtsi128_si64(sums) + _mm_extract_epi16(sums, 4);
    }
#endif
    for (; i < size; ++i) count += data[i] == '\r';
    return count;
  }

  int64_t lines_ = 0;
  bool pendingLineFeed_ = false;
  bool tailHasText_ = false;
  bool ended_ = false;
};

}  // namespace freqhaven::database
