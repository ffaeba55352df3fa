#include "common/numeric.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace freqhaven {
namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Reads a whole number in `base` from text[pos...], blanks skipped.
double RadixValue(std::string_view text, size_t pos, int base) {
  double value = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (IsSkipped(c)) continue;
    int digit = DigitValue(c);
    if (digit >= base) break;
    value = value * base + digit;
  }
  return value;
}

double DecimalValue(const char* first, const char* last) {
  double value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    // strtod says which way it went: an infinity or (underflow) zero.
    std::string copy(first, last);
    return std::strtod(copy.c_str(), nullptr);
  }
  (void)end;
  return value;
}

// The characters of a number gathered for one conversion; on the stack for
// any usual length, so a million frequency texts cost no allocations.
class NumberChars {
 public:
  void push_back(char c) {
    if (size_ < sizeof inline_) {
      inline_[size_++] = c;
      return;
    }
    if (long_.empty()) long_.assign(inline_, size_);
    long_.push_back(c);
    ++size_;
  }
  void append(const NumberChars& other) {
    for (size_t i = 0; i < other.size_; ++i) push_back(other.data()[i]);
  }
  const char* data() const { return long_.empty() ? inline_ : long_.data(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool IsMinusOnly() const { return size_ == 1 && data()[0] == '-'; }

 private:
  char inline_[48];
  size_t size_ = 0;
  std::string long_;
};

}  // namespace

double NumericValue(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && IsSkipped(text[pos])) ++pos;
  if (pos >= text.size()) return 0;

  if (text[pos] == '&') {
    ++pos;
    while (pos < text.size() && IsSkipped(text[pos])) ++pos;
    if (pos < text.size() && (text[pos] == 'H' || text[pos] == 'h'))
      return RadixValue(text, pos + 1, 16);
    if (pos < text.size() && (text[pos] == 'O' || text[pos] == 'o')) ++pos;
    return RadixValue(text, pos, 8);
  }

  // Gather the number's characters without the skipped ones, then convert
  // once so that the result is the correctly rounded double.
  NumberChars digits;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  bool sawPoint = false, sawDigit = false;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (IsSkipped(c)) continue;
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      sawDigit = true;
    } else if (c == '.' && !sawPoint) {
      digits.push_back('.');
      sawPoint = true;
    } else {
      break;
    }
  }
  if (!sawDigit) return negative ? -0.0 : 0.0;

  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e' ||
                            text[pos] == 'D' || text[pos] == 'd')) {
    NumberChars exponent;
    size_t p = pos + 1;
    while (p < text.size() && IsSkipped(text[p])) ++p;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
      if (text[p] == '-') exponent.push_back('-');
      ++p;
    }
    bool sawExponentDigit = false;
    for (; p < text.size(); ++p) {
      char c = text[p];
      if (IsSkipped(c)) continue;
      if (c < '0' || c > '9') break;
      // Leading zeros change nothing; a very long exponent is an overflow
      // or an underflow either way, so cap its length.
      if (exponent.size() < 12 && !(c == '0' && (exponent.empty() || exponent.IsMinusOnly())))
        exponent.push_back(c);
      sawExponentDigit = true;
    }
    if (sawExponentDigit && !exponent.empty() && !exponent.IsMinusOnly()) {
      digits.push_back('e');
      digits.append(exponent);
    }
  }
  double value = DecimalValue(digits.data(), digits.data() + digits.size());
  return negative ? -value : value;
}

std::string NumberText(double value) {
  std::string text;
  if (std::isnan(value)) return " NaN";
  bool negative = std::signbit(value) && value != 0;
  double magnitude = std::fabs(value);
  if (std::isinf(magnitude)) return negative ? "-Inf" : " Inf";
  char buffer[64];
  if (magnitude == std::floor(magnitude) && magnitude < 1e16) {
    std::snprintf(buffer, sizeof buffer, "%.0f", magnitude);
    text = buffer;
  } else {
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    (void)ec;
    text.assign(buffer, end);
    for (char& c : text)
      if (c == 'e') c = 'E';
    if (text.size() > 1 && text[0] == '0' && text[1] == '.') text.erase(0, 1);
  }
  return (negative ? "-" : " ") + text;
}

}  // namespace freqhaven
