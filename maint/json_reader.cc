/*
 * Reads a JSON text in one pass from left to right, with pos_ as the cursor that the methods
 * share. Whole starts Value at depth 0. Value chooses by the next character, calls itself for what
 * an array or object holds, and leaves strings and numbers to String and Number. Each method
 * leaves pos_ just after what it read, so the next one goes on from there. Failure is never a
 * return value: Fail throws, which drops the half-built tree.
 */
#include "maint/json_reader.h"

#include <charconv>
#include <cmath>

#include "common/run_error.h"

namespace freqhaven {
namespace {

class JsonParser {
 public:
  JsonParser(std::string_view text, const std::string& what) : text_(text), what_(what) {}

  JsonValue Whole() {
    JsonValue value = Value(0);
    SkipBlanks();
    // Value stops at the end of the first value, so without this test a text such as "{} x" would
    // pass as an empty object.
    if (pos_ != text_.size()) Fail("more after the end");
    return value;
  }

 private:
  // The byte reported is pos_ at the moment of the call, counted from 0. A method that wants to
  // name an earlier place must move pos_ back first, as Number does.
  [[noreturn]] void Fail(const char* why) {
    throw RunError(kBadFileFormat, what_ + ": not JSON at byte " + std::to_string(pos_) + " (" + why + ")");
  }
  void SkipBlanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }
  // A byte comes back as 0 to 255 and the end as -1, so no byte of the text can be taken for the
  // end.
  int Peek() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void Expect(char c) {
    SkipBlanks();
    if (Peek() != static_cast<unsigned char>(c)) Fail(pos_ < text_.size() ? "unexpected character" : "cut short");
    ++pos_;
  }
  bool Word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // The outermost value has depth 0 and the limit itself is allowed: a number inside 64 arrays is
  // at depth 64 and is read, one more array around it is refused.
  JsonValue Value(int depth) {
    if (depth > kMostJsonDepth) Fail("nested too deep");
    SkipBlanks();
    JsonValue value;
    const int c = Peek();
    if (c < 0) Fail("cut short");
    if (c == '{') {
      value.kind = JsonValue::Kind::kObject;
      ++pos_;
      SkipBlanks();
      // The empty object is settled before the loop, because the loop demands a name on every
      // turn. That is also why a comma right before the closing brace is refused.
      if (Peek() == '}') {
        ++pos_;
        return value;
      }
      for (;;) {
        SkipBlanks();
        if (Peek() != '"') Fail(Peek() < 0 ? "cut short" : "a name expected");
        std::string name = String();
        Expect(':');
        // Name and value are pushed as a pair, so both vectors have the same length in a tree that
        // is returned. A repeated name is kept each time it comes.
        value.names.push_back(std::move(name));
        value.values.push_back(Value(depth + 1));
        SkipBlanks();
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect('}');
        return value;
      }
    }
    if (c == '[') {
      value.kind = JsonValue::Kind::kArray;
      ++pos_;
      SkipBlanks();
      if (Peek() == ']') {
        ++pos_;
        return value;
      }
      for (;;) {
        value.items.push_back(Value(depth + 1));
        SkipBlanks();
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        return value;
      }
    }
    if (c == '"') {
      value.kind = JsonValue::Kind::kString;
      value.text = String();
      return value;
    }
    if (Word("true") || Word("false")) {
      value.kind = JsonValue::Kind::kBoolean;
      // pos_ is just past the word here. "true" ends in "ue" and "false" in "se", so the last two
      // letters tell which one matched.
      value.boolean = text_[pos_ - 1] == 'e' && text_[pos_ - 2] == 'u';
      return value;
    }
    if (Word("null")) return value;
    // Whatever matched nothing above is tried as a number, so a stray character, or a "]" after a
    // comma, is refused in Number.
    value.kind = JsonValue::Kind::kNumber;
    value.number = Number();
    return value;
  }

  double Number() {
    const size_t start = pos_;
    if (Peek() == '-') ++pos_;
    // Only gathers the run of characters that a number may be made of. Whether they form one is
    // left to from_chars, which must use up the whole run: for "1-2" it stops at the minus and the
    // text is refused.
    while (pos_ < text_.size() && std::string_view("0123456789.eE+-").find(text_[pos_]) != std::string_view::npos)
      ++pos_;
    double number = 0;
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    auto [end, ec] = std::from_chars(first, last, number);
    if (start == pos_ || ec != std::errc() || end != last || !std::isfinite(number)) {
      pos_ = start;
      Fail(start < text_.size() ? "not a value" : "cut short");
    }
    return number;
  }

  unsigned Hex4() {
    if (text_.size() - pos_ < 4) Fail("cut short");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      // Each digit moves the earlier ones up four bits: "20AC" goes through 0x2, 0x20 and 0x20A to
      // 0x20AC.
      value <<= 4;
      if (c >= '0' && c <= '9') value |= c - '0';
      else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
      else Fail("a bad \\u escape");
    }
    return value;
  }

  // The first byte carries the length and the top bits, each later one six bits more: 0x20AC
  // becomes E2 82 AC. String replaces surrogate halves before it calls this.
  static void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  std::string String() {
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Fail("cut short");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // The cast matters where char is signed: without it the bytes of a UTF-8 sequence would be
      // negative and be refused here as control characters.
      if (static_cast<unsigned char>(c) < 32) Fail("a control character in a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) Fail("cut short");
      const char e = text_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out.push_back(e); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            const unsigned low = Hex4();
            cp = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00) : 0xFFFD;
          } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          AppendUtf8(out, cp);
          break;
        }
        default: Fail("a bad escape");
      }
    }
  }

  std::string_view text_;
  const std::string& what_;
  // Never more than text_.size(); the substr in Word and the subtraction in Hex4 rely on that.
  size_t pos_ = 0;
};

}  // namespace

// A value that is no object has no names and gives null, so callers may ask before they check the
// kind. The pointer leads into this value's own vector and is good only while the value lives
// unchanged.
const JsonValue* JsonValue::Member(std::string_view name) const {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return &values[i];
  return nullptr;
}

JsonValue ReadJson(std::string_view text, const std::string& what) { return JsonParser(text, what).Whole(); }

}  // namespace freqhaven
