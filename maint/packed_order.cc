#include "maint/packed_order.h"

#include <bit>
#include <cmath>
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
  auto stretch = [&](size_t part) { return n / parts * part; };
  auto lastOf = [&](size_t part) { return part + 1 == parts ? n : stretch(part + 1); };
  uint64_t differing = 0;
  if (parts < 2) {
    for (size_t i = 1; i < n; ++i) differing |= from[i] ^ from[0];
  } else {
    std::vector<uint64_t> differingOf(parts, 0);
    RunParts(parts, [&](size_t part) {
      uint64_t d = 0;
      for (size_t i = stretch(part); i < lastOf(part); ++i) d |= from[i] ^ from[0];
      differingOf[part] = d;
    });
    for (const uint64_t d : differingOf) differing |= d;
  }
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
  std::unique_ptr<size_t[]> placeShared;
  size_t* place = placeOnStack;
  size_t* bounds = boundsOnStack;
  if (parts > 1) {
    // Each thread clears its own counts.
    placeShared.reset(new size_t[buckets * parts]);
    boundsOnHeap.resize(buckets + 1);
    place = placeShared.get();
    bounds = boundsOnHeap.data();
  } else if (buckets > kOnStack) {
    placeOnHeap.resize(buckets);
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
    RunParts(parts, [&](size_t part) {
      size_t* count = place + part * buckets;
      std::fill(count, count + buckets, 0);
      const size_t last = lastOf(part);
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

// The first double quote of [p, end), or null.
const char* FindQuote(const char* p, const char* end) {
#if defined(__SSE2__)
  // The fields are short: a look at sixteen bytes beats a call.
  const __m128i quote = _mm_set1_epi8('"');
  for (; end - p >= 16; p += 16) {
    const int hits = _mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), quote));
    if (hits) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  return Quote(p, end);
}

constexpr int64_t kPowersOfTen[] = {
    1,           10,           100,           1000,           10000,           100000,
    1000000,     10000000,     100000000,     1000000000,     10000000000,     100000000000,
    1000000000000, 10000000000000, 100000000000000, 1000000000000000};

// How the records' keys are made. Exact: a signed fixed-point number of
// `places` decimal places, every one below `limit` in size. Such numbers
// of at most 15 digits order as the doubles nearest to them do, and are
// equal exactly when those are: two decimals of 15 significant digits or
// fewer never round to the same double (and rounding keeps order), so the
// number of a frequency is its value's whole key. Otherwise: the top bits
// (`cut`) of the value's order key.
struct KeyForm {
  bool exact = false;
  int places = 0;
  int64_t limit = 0;  // a power of two, at most 2^49 (below 10^15)
  // The largest digits of a plain decimal of each number of places up to
  // `places` that are in range (a division a record saved).
  uint64_t largestWhole[16] = {};
  int offsetBits = 0;
  uint64_t cut = 0;
};

KeyForm FormFor(int offsetBits) {
  KeyForm form;
  form.offsetBits = offsetBits;
  form.cut = offsetBits == 0 ? ~uint64_t{0} : ~uint64_t{0} << offsetBits;
  // The key's bits hold the number plus `limit`.
  form.limit = int64_t{1} << std::min(63 - offsetBits, 49);
  // As many places (up to six) as keep frequencies below 100 GHz (10^5
  // MHz) in range: six for a file below 64 MiB, five (a 6.25 kHz step's)
  // below 512 MiB, four below 8 GiB.
  for (int places = 0; places <= 6; ++places) {
    if (kPowersOfTen[5 + places] > form.limit) break;
    form.exact = true;
    form.places = places;
  }
  for (int places = 0; places <= form.places; ++places)
    form.largestWhole[places] = static_cast<uint64_t>((form.limit - 1) / kPowersOfTen[form.places - places]);
  return form;
}

// The number of the plain decimal `whole` / 10^`places` (at most 15
// digits); false when it is too big, or has places beyond the form's that
// are not all zeros.
bool ScaledExactly(uint64_t whole, int places, const KeyForm& form, int64_t* number) {
  if (places <= form.places) {
    if (whole > form.largestWhole[places]) return false;
    *number = static_cast<int64_t>(whole) * kPowersOfTen[form.places - places];
    return true;
  }
  // Places beyond the form's must all be zeros.
  const int64_t scale = kPowersOfTen[places - form.places];
  if (whole % scale != 0 || static_cast<int64_t>(whole / scale) >= form.limit) return false;
  *number = static_cast<int64_t>(whole / scale);
  return true;
}

// The number whose nearest double is `value` (a frequency text's value the
// long way), false when there is none in the form.
bool ExactNumber(double value, const KeyForm& form, int64_t* number) {
  if (value == 0) {
    *number = 0;
    return true;
  }
  const double scale = static_cast<double>(kPowersOfTen[form.places]);
  const double size = std::fabs(value);
  const double scaled = size * scale;
  if (!(scaled < static_cast<double>(form.limit))) return false;  // infinities too
  const int64_t n = std::llround(scaled);
  // Below 2^49, n and the scale are exact doubles and their quotient is
  // rounded once: it is `value`'s size exactly when n / 10^places rounds
  // to it.
  if (n >= form.limit || static_cast<double>(n) / scale != size) return false;
  *number = value < 0 ? -n : n;
  return true;
}

constexpr size_t kRefused = SIZE_MAX;
constexpr size_t kNotExact = SIZE_MAX - 1;

// The records of [p, end), every one a written record line, as words from
// `words` on: the number taken; kRefused when a line is not one or there
// are more than `room`; with kExact, kNotExact when a frequency has no
// number in the form (then the words are to be taken again the other way).
template <bool kExact>
size_t TakeLines(const char* begin, const char* p, const char* end, const KeyForm& form,
                 uint64_t* words, size_t room) {
  size_t n = 0;
  while (p < end) {
    // "frequency","description" CR LF, and nothing else.
    if (n == room || *p != '"') return kRefused;
    const char* q;
    uint64_t key;
    if constexpr (kExact) {
      // The plain "[-]digits[.digits]" is read while looking for its
      // closing quote, as FrequencyValue reads it.
      const char* f = p + 1;
      const bool negative = f < end && *f == '-';
      const DecimalDigits decimal = ReadDecimalDigits(f + negative, end, &q);
      int64_t number;
      if (q < end && *q == '"' && decimal.digits >= 1 && decimal.digits <= 15 &&
          ScaledExactly(decimal.whole, decimal.places, form, &number)) {
        if (negative) number = -number;
      } else {
        q = Quote(f, end);
        if (!q) return kRefused;
        if (!ExactNumber(FrequencyValue(std::string_view(f, q - f)), form, &number)) return kNotExact;
      }
      key = static_cast<uint64_t>(number + form.limit) << form.offsetBits;
    } else {
      double value;
      if (!PlainDecimalValue(p + 1, end, &q, &value) || q == end || *q != '"') {
        q = Quote(p + 1, end);
        if (!q) return kRefused;
        value = FrequencyValue(std::string_view(p + 1, q - (p + 1)));
      }
      key = OrderKey(value) & form.cut;
    }
    if (end - q < 3 || q[1] != ',' || q[2] != '"') return kRefused;
    const char* r = FindQuote(q + 3, end);
    if (!r || end - r < 3 || r[1] != '\r' || r[2] != '\n') return kRefused;
    words[n++] = key | static_cast<uint64_t>(p - begin);
    p = r + 3;
  }
  return n;
}

}  // namespace

void SortWordsInPlace(uint64_t* words, size_t n) {
  if (n < 2 || std::is_sorted(words, words + n)) return;
  BigVector<uint64_t> scratch(n);
  SortBetween(words, scratch.data(), n, false, PartCount(n));
}

bool PackedOrder::Take(std::string_view data) {
  const char* begin = data.data();
  const char* end = begin + data.size();
  const int offsetBits = std::bit_width(data.size());
  if (offsetBits > kMaxOffsetBits) return false;

  // Parts cut after a LF: in a file of written lines with no CR or LF
  // inside a field (which the taking below proves) each such cut is a line's end,
  // and the lines before it say where the part's words go. Each part is
  // looked over and taken by its own thread.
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

  BigVector<uint64_t> words(lines);
  KeyForm form = FormFor(offsetBits);
  std::vector<size_t> taken(parts);
  for (;;) {
    RunParts(parts, [&](size_t part) {
      const char* from = cuts[part];
      const char* to = cuts[part + 1];
      uint64_t* out = words.data() + firsts[part];
      const size_t room = firsts[part + 1] - firsts[part];
      taken[part] = form.exact ? TakeLines<true>(begin, from, to, form, out, room)
                               : TakeLines<false>(begin, from, to, form, out, room);
    });
    // Every part whole and as many records as CRs: otherwise a CR inside
    // a field, and the general reader must say where. With as many LFs, no
    // field holds an LF either.
    bool again = false;
    for (size_t part = 0; part < parts; ++part) {
      if (taken[part] == kNotExact) {
        again = true;
      } else if (taken[part] != firsts[part + 1] - firsts[part]) {
        return false;
      }
    }
    if (!again) break;
    form.exact = false;
  }

  data_ = data;
  words_ = std::move(words);
  size_ = lines;
  offsetBits_ = offsetBits;
  offsetMask_ = ~form.cut;
  exact_ = form.exact;
  return true;
}

void PackedOrder::SortWords() { SortWordsInPlace(words_.data(), size_); }

size_t PackedOrder::SortRoom() const {
  // The first step's counts, a row a thread, and its bounds; the steps
  // below it count on the stack.
  const size_t buckets = size_t{1} << DigitBits(size_);
  return size_ * sizeof(uint64_t) + (buckets * (PartCount(size_) + 1) + 1) * sizeof(size_t);
}

void PackedOrder::PutTiesInOrder() {
  if (exact_) return;
  // Parts that begin where a run of tied cut keys begins.
  const uint64_t* w = words_.data();
  const size_t parts = PartCount(size_);
  std::vector<size_t> bounds(parts + 1, size_);
  bounds[0] = 0;
  for (size_t part = 1; part < parts; ++part) {
    size_t at = std::max(bounds[part - 1], size_ / parts * part);
    while (at > 0 && at < size_ && CutKeyOf(w[at]) == CutKeyOf(w[at - 1])) ++at;
    bounds[part] = at;
  }
  RunParts(parts, [&](size_t part) { PutTiesInOrder(bounds[part], bounds[part + 1]); });
}

void PackedOrder::PutTiesInOrder(size_t first, size_t last) {
  uint64_t* w = words_.data();
  auto tied = [&](size_t k) {
    return (k > first && CutKeyOf(w[k]) == CutKeyOf(w[k - 1])) ||
           (k + 1 < last && CutKeyOf(w[k]) == CutKeyOf(w[k + 1]));
  };
  std::vector<std::pair<uint64_t, uint64_t>> byWholeKey;  // whole key, word
  size_t ahead = first;
  for (size_t i = first; i < last;) {
    size_t j = i + 1;
    while (j < last && CutKeyOf(w[j]) == CutKeyOf(w[i])) ++j;
    // The lines of the runs ahead are read next: ask for them early.
    for (const size_t until = std::min(last, j + kAhead); ahead < until; ++ahead)
      if (tied(ahead)) Prefetch(w[ahead]);
    if (j - i > 1) {
      const uint64_t key = WholeKeyAt(OffsetOf(w[i]));
      size_t k = i + 1;
      while (k < j && WholeKeyAt(OffsetOf(w[k])) == key) ++k;
      if (k < j) {
        // Keys that differ below the cut: rare.
        byWholeKey.clear();
        for (k = i; k < j; ++k) byWholeKey.push_back({WholeKeyAt(OffsetOf(w[k])), w[k]});
        std::stable_sort(byWholeKey.begin(), byWholeKey.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (k = i; k < j; ++k) w[k] = byWholeKey[k - i].second;
      }
    }
    i = j;
  }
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
