#include "maint/packed_order.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/database/field_reader.h"
#include "common/database/frequency_file.h"
#include "maint/parallel_parts.h"
#include "maint/record_table.h"

namespace freqhaven {
namespace {

// Offsets take at most this many bits, leaving the key at least 24.
constexpr int kMaxOffsetBits = 40;
constexpr size_t kInsertionSortBelow = 64;

const char* Quote(const char* from, const char* end) {
  return static_cast<const char*>(std::memchr(from, '"', end - from));
}

void InsertionSort(uint64_t* a, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    uint64_t v = a[i];
    size_t j = i;
    for (; j > 0 && a[j - 1] > v; --j) a[j] = a[j - 1];
    a[j] = v;
  }
}

// How wide a digit to count `n` words by: about sixteen words a bucket,
// so that the next step is nearly always an insertion sort.
constexpr int kWidestDigit = 16;
int DigitBits(size_t n) { return std::clamp(static_cast<int>(std::bit_width(n)) - 4, 4, kWidestDigit); }

// Sorts `n` words of `from` by moving them between `from` and `other`
// (both n long), most significant digit first; the result ends in `other`
// when `intoOther`. Each step counts from the highest bit on which its
// words differ, so no pass is spent on bits they share (the sign, most of
// the exponent). `parts` > 1 shares the buckets of this step among threads.
void SortBetween(uint64_t* from, uint64_t* other, size_t n, bool intoOther, size_t parts = 1) {
  auto done = [&] {
    if (intoOther) std::memcpy(other, from, n * sizeof *from);
  };
  if (n < kInsertionSortBelow) {
    InsertionSort(from, n);
    return done();
  }
  uint64_t differing = 0;
  for (size_t i = 1; i < n; ++i) differing |= from[i] ^ from[0];
  if (differing == 0) return done();
  const int topBit = 63 - std::countl_zero(differing);
  const int digitBits = DigitBits(n);
  const int shift = std::max(topBit + 1 - digitBits, 0);
  const size_t buckets = size_t{1} << digitBits;
  const uint64_t mask = buckets - 1;
  // Counts on the stack but for the widest digits.
  constexpr size_t kOnStack = 4096;
  size_t placeOnStack[kOnStack], boundsOnStack[kOnStack + 1];
  std::vector<size_t> placeOnHeap, boundsOnHeap;
  size_t* place = placeOnStack;
  size_t* bounds = boundsOnStack;
  if (buckets > kOnStack || parts > 1) {
    placeOnHeap.resize(buckets * std::max<size_t>(parts, 1));
    boundsOnHeap.resize(buckets + 1);
    place = placeOnHeap.data();
    bounds = boundsOnHeap.data();
  }
  if (parts < 2) {
    std::fill(place, place + buckets, 0);
    for (size_t i = 0; i < n; ++i) ++place[(from[i] >> shift) & mask];
    size_t start = 0;
    for (size_t b = 0; b < buckets; ++b) {
      bounds[b] = start;
      start += place[b];
      place[b] = bounds[b];
    }
    for (size_t i = 0; i < n; ++i) {
      uint64_t v = from[i];
      other[place[(v >> shift) & mask]++] = v;
    }
  } else {
    // The same moves shared out: each thread counts and then places the
    // words of its own stretch, behind those of the stretches before it.
    auto stretch = [&](size_t part) { return n / parts * part; };
    RunParts(parts, [&](size_t part) {
      size_t* count = place + part * buckets;
      const size_t last = part + 1 == parts ? n : stretch(part + 1);
      for (size_t i = stretch(part); i < last; ++i) ++count[(from[i] >> shift) & mask];
    });
    size_t start = 0;
    for (size_t b = 0; b < buckets; ++b) {
      bounds[b] = start;
      for (size_t part = 0; part < parts; ++part) {
        size_t& count = place[part * buckets + b];
        const size_t size = count;
        count = start;
        start += size;
      }
    }
    RunParts(parts, [&](size_t part) {
      size_t* at = place + part * buckets;
      const size_t last = part + 1 == parts ? n : stretch(part + 1);
      for (size_t i = stretch(part); i < last; ++i) {
        uint64_t v = from[i];
        other[at[(v >> shift) & mask]++] = v;
      }
    });
  }
  bounds[buckets] = n;
  auto sortBuckets = [&](size_t firstBucket, size_t lastBucket) {
    for (size_t b = firstBucket; b < lastBucket; ++b) {
      size_t size = bounds[b + 1] - bounds[b];
      if (size == 0) continue;
      if (shift == 0) {
        // Every word of the bucket is the same.
        if (!intoOther) std::memcpy(from + bounds[b], other + bounds[b], size * sizeof *from);
      } else {
        SortBetween(other + bounds[b], from + bounds[b], size, !intoOther);
      }
    }
  };
  if (parts < 2) return sortBuckets(0, buckets);
  // Cut the buckets into runs of about equal words, one run a thread.
  std::vector<size_t> cuts(parts + 1, buckets);
  cuts[0] = 0;
  for (size_t part = 1, b = 0; part < parts; ++part) {
    while (b < buckets && bounds[b] < n / parts * part) ++b;
    cuts[part] = b;
  }
  RunParts(parts, [&](size_t part) { sortBuckets(cuts[part], cuts[part + 1]); });
}

// The line ends of a stretch of the file, counted in one look.
struct LineEnds {
  size_t carriageReturns = 0;
  size_t lineFeeds = 0;
};

// Counts the CRs and LFs of [p, end) into `ends`; false when the stretch
// holds a null byte or an end-of-file mark (then the counts are partial).
bool CountLineEnds(const char* p, const char* end, LineEnds* ends) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: each hit adds one to its lane's byte counter,
  // four a 64-byte block, summed before a counter could pass 255.
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  const __m128i mark = _mm_set1_epi8(static_cast<char>(database::kEndOfFileMark));
  auto sum = [&](__m128i counts) {
    __m128i sums = _mm_sad_epu8(counts, zero);
    return static_cast<size_t>(_mm_cvtsi128_si64(sums) + _mm_extract_epi16(sums, 4));
  };
  while (end - p >= 64) {
    const size_t blocks = std::min<size_t>((end - p) / 64, 63);
    __m128i crs = zero, lfs = zero, bad = zero;
    for (size_t k = 0; k < blocks; ++k, p += 64) {
      for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + i);
        crs = _mm_sub_epi8(crs, _mm_cmpeq_epi8(bytes, cr));
        lfs = _mm_sub_epi8(lfs, _mm_cmpeq_epi8(bytes, lf));
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, mark)));
      }
    }
    if (_mm_movemask_epi8(bad)) return false;
    ends->carriageReturns += sum(crs);
    ends->lineFeeds += sum(lfs);
  }
#endif
  for (; p < end; ++p) {
    const char c = *p;
    if (c == 0 || static_cast<unsigned char>(c) == database::kEndOfFileMark) return false;
    ends->carriageReturns += c == '\r';
    ends->lineFeeds += c == '\n';
  }
  return true;
}

// The records of [p, end), every one a written record line, as words from
// `words` on; the number taken, or SIZE_MAX when a line is not one or there
// are more than `room`.
size_t TakeLines(const char* begin, const char* p, const char* end, uint64_t cut, uint64_t* words,
                 size_t room, uint64_t* bytesByTop) {
  size_t n = 0;
  while (p < end) {
    // "frequency","description" CR LF, and nothing else.
    if (n == room || *p != '"') return SIZE_MAX;
    const char* q;
    double value;
    // The plain value is read while looking for its closing quote.
    if (!PlainDecimalValue(p + 1, end, &q, &value) || q == end || *q != '"') {
      q = Quote(p + 1, end);
      if (!q) return SIZE_MAX;
      value = FrequencyValue(std::string_view(p + 1, q - (p + 1)));
    }
    if (end - q < 3 || q[1] != ',' || q[2] != '"') return SIZE_MAX;
    const char* r = Quote(q + 3, end);
    if (!r || end - r < 3 || r[1] != '\r' || r[2] != '\n') return SIZE_MAX;
    const uint64_t word = (OrderKey(value) & cut) | static_cast<uint64_t>(p - begin);
    words[n++] = word;
    bytesByTop[word >> (64 - PackedOrder::kTopBits)] += r + 3 - p;
    p = r + 3;
  }
  return n;
}

}  // namespace

void SortWordsInPlace(uint64_t* words, size_t n) {
  if (n < 2 || std::is_sorted(words, words + n)) return;
  auto scratch = std::make_unique_for_overwrite<uint64_t[]>(n);
  SortBetween(words, scratch.get(), n, false, PartCount(n));
}

bool PackedOrder::Take(std::string_view data) {
  const char* begin = data.data();
  const char* end = begin + data.size();
  const int offsetBits = std::bit_width(data.size());
  if (offsetBits > kMaxOffsetBits) return false;

  const uint64_t cut = offsetBits == 0 ? ~uint64_t{0} : ~uint64_t{0} << offsetBits;
  // Parts cut after a LF: in a file of written lines with no CR or LF
  // inside a field (which the taking below proves) each such cut is a line's end,
  // and the lines before it say where the part's words go. Each part is
  // looked over and counted by its own thread.
  constexpr size_t kTypicalLine = 32;
  const size_t parts = PartCount(data.size() / kTypicalLine);
  std::vector<const char*> cuts(parts + 1, end);
  std::vector<size_t> firsts(parts + 1, 0);
  cuts[0] = begin;
  for (size_t part = 1; part < parts; ++part) {
    const char* at = begin + data.size() / parts * part;
    if (at < cuts[part - 1]) at = cuts[part - 1];
    const void* lf = at < end ? std::memchr(at, '\n', end - at) : nullptr;
    cuts[part] = lf ? static_cast<const char*>(lf) + 1 : end;
  }
  // A part is taken only when its every LF follows a CR: a field holding
  // a line end is refused by the general reader, which names its line.
  std::vector<char> clean(parts, 0);
  RunParts(parts, [&](size_t part) {
    LineEnds ends;
    if (!CountLineEnds(cuts[part], cuts[part + 1], &ends)) return;
    if (ends.lineFeeds != ends.carriageReturns) return;
    firsts[part + 1] = ends.carriageReturns;
    clean[part] = 1;
  });
  for (size_t part = 0; part < parts; ++part) {
    if (!clean[part]) return false;
    firsts[part + 1] += firsts[part];
  }
  const size_t lines = firsts[parts];

  auto words = std::make_unique_for_overwrite<uint64_t[]>(lines);
  std::vector<size_t> taken(parts, SIZE_MAX);
  std::vector<TopBytes> bytesByTop(parts);
  RunParts(parts, [&](size_t part) {
    if (firsts[part] > firsts[part + 1]) return;
    bytesByTop[part] = NewTopBytes();
    taken[part] = TakeLines(begin, cuts[part], cuts[part + 1], cut, words.get() + firsts[part],
                            firsts[part + 1] - firsts[part], bytesByTop[part].get());
  });
  // Every part whole and as many records as CRs: otherwise a CR inside a
  // field, and the general reader must say where. With as many LFs, no
  // field holds an LF either.
  for (size_t part = 0; part < parts; ++part)
    if (taken[part] != firsts[part + 1] - firsts[part]) return false;

  for (size_t part = 1; part < parts; ++part)
    for (size_t top = 0; top < kTops; ++top) bytesByTop[0][top] += bytesByTop[part][top];

  data_ = data;
  bytesByTop_ = std::move(bytesByTop[0]);
  words_ = std::move(words);
  size_ = lines;
  offsetBits_ = offsetBits;
  offsetMask_ = ~cut;
  return true;
}

void PackedOrder::Sort() { SortWordsInPlace(words_.get(), size_); }

PackedOrder::TopBytes PackedOrder::NewTopBytes() {
  // Zeroed pages straight from the system: only those touched are memory.
  void* table = std::calloc(kTops, sizeof(uint64_t));
  if (!table) throw std::bad_alloc();
  return TopBytes(static_cast<uint64_t*>(table));
}

std::vector<PackedOrder::Split> PackedOrder::Splits(size_t parts) const {
  std::vector<Split> splits(parts + 1, Split{size_, data_.size()});
  splits[0] = {0, 0};
  uint64_t before = 0;
  size_t top = 0;
  for (size_t part = 1; part < parts; ++part) {
    const uint64_t goal = data_.size() / parts * part;
    while (top < kTops && before + bytesByTop_[top] <= goal) before += bytesByTop_[top++];
    if (top == kTops) break;
    // The first record of this top: cut keys differ across tops.
    const uint64_t first = uint64_t{top} << (64 - kTopBits);
    const uint64_t* at = std::lower_bound(words_.get(), words_.get() + size_, first);
    splits[part] = {static_cast<size_t>(at - words_.get()), before};
  }
  for (size_t part = 1; part <= parts; ++part)
    if (splits[part].record < splits[part - 1].record) splits[part] = splits[part - 1];
  return splits;
}

std::string_view PackedOrder::LineAt(uint64_t offset) const {
  // No field holds a CR (Take saw to that): the line ends at the first.
  const char* p = data_.data() + offset;
  const char* end = data_.data() + data_.size();
#if defined(__SSE2__)
  if (end - p >= 64) {
    const __m128i cr = _mm_set1_epi8('\r');
    for (int i = 0; i < 64; i += 16) {
      __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr));
      if (hits) return std::string_view(p, i + __builtin_ctz(static_cast<unsigned>(hits)) + 2);
    }
  }
#endif
  const char* r = static_cast<const char*>(std::memchr(p, '\r', end - p));
  return std::string_view(p, r + 2 - p);
}

uint64_t PackedOrder::WholeKeyAt(uint64_t offset) const {
  const char* p = data_.data() + offset;
  const char* q = Quote(p + 1, data_.data() + data_.size());
  return OrderKey(FrequencyValue(std::string_view(p + 1, q - (p + 1))));
}

}  // namespace freqhaven
