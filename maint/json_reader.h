// Just enough JSON for the lists an SDR program exports: a whole text read
// into a tree, or refused with where it went wrong. Nesting is held to a
// depth that no list needs, so no file can run the stack out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace freqhaven {

struct JsonValue {
  enum class Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;                                       // a string's UTF-8
  std::vector<JsonValue> items;  // an array's
  // An object's members in order: names[i] is values[i]'s name.
  std::vector<std::string> names;
  std::vector<JsonValue> values;

  // The first member named `name`, or null when there is none.
  const JsonValue* Member(std::string_view name) const;
};

inline constexpr int kMostJsonDepth = 64;

// The value the whole of `text` holds (blanks around it allowed). Anything
// else, a text cut short among it: RunError 90 naming `what` and the byte.
JsonValue ReadJson(std::string_view text, const std::string& what);

}  // namespace freqhaven
