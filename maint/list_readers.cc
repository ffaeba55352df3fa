/*
 * Turns the text of four kinds of list into one ReadList. ListFormatOfContent guesses the kind and
 * ReadListFile hands the bytes to its reader. The CHIRP, gqrx and SDR++ readers bring each
 * frequency to whole Hz and pass it to Take, which makes the database's text with FieldOfListText
 * and FrequencyTextOfHz; the reader of the database's own form keeps the bytes it finds, less
 * control characters. A record without a usable frequency or description is only counted in
 * unusable, while a text that is broken or cut short is refused whole with a RunError.
 */
#include "maint/list_readers.h"

#include <cmath>
#include <functional>

#include "common/cp437.h"
#include "common/database/frequency_file.h"
#include "common/run_error.h"
#include "maint/json_reader.h"
#include "maint/record_table.h"

namespace freqhaven {
namespace {

[[noreturn]] void Refuse(const std::string& what, const std::string& why) {
  throw RunError(kBadFileFormat, what + ": " + why);
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The lines of a text, LF or CR LF ended; a last line without an end is
// one too.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // Needed for a last line without an end: lf + 1 would wrap to 0, nothing would be removed and
    // the loop would never finish.
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// A decimal number of MHz or Hz as whole Hz: digits, an optional point and
// digits, nothing else; `scale` is the Hz of one unit. None for any other
// text, or one too large for a radio.
std::optional<int64_t> HzOfDecimal(std::string_view text, int64_t scale) {
  text = TrimBlanks(text);
  if (text.empty() || text.size() > 30) return std::nullopt;
  int64_t whole = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + (text[i] - '0');
    // Checked at every digit, so that up to 30 digits cannot overflow whole. The limit here is in
    // Hz whatever the scale; for MHz the test on the product below is the one that counts.
    if (whole > static_cast<int64_t>(kMostListMhz * 1e6)) return std::nullopt;
  }
  const bool digits = i > 0;
  // unit is the worth in Hz of the digit place last read. "146.52" at a scale of 1000000 gives 146
  // whole, then 5 * 100000 and 2 * 10000, so 146520000. Digits worth less than 1 Hz are dropped,
  // not rounded.
  int64_t fraction = 0, unit = scale;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (unit >= 10) {
        unit /= 10;
        fraction += (text[i] - '0') * unit;
      }
    }
  }
  // Anything left over, such as a sign, an exponent or a second point, makes it no number. So does
  // a point with no digits: "." gives none, while ".5" MHz gives 500000.
  if (i != text.size() || (!digits && unit == scale)) return std::nullopt;
  // The product is tried as a double first, because the integer one could overflow before it was
  // compared with the limit.
  const double hz = static_cast<double>(whole) * static_cast<double>(scale) + static_cast<double>(fraction);
  if (hz > kMostListMhz * 1e6) return std::nullopt;
  return whole * scale + fraction;
}

// One CSV record of RFC 4180: fields split at commas, quotes doubled inside
// quoted ones, which may hold line ends. `pos` moves past the record's line
// end. False for a quoted field the file ends inside.
bool CsvRecord(std::string_view text, size_t& pos, std::vector<std::string>& fields) {
  // Clears what the last row left in the reused vector and starts with one empty field. An empty
  // line therefore gives a single empty field, which ReadChirp knows it by.
  fields.assign(1, std::string());
  bool quoted = false;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (quoted) {
      if (c != '"') {
        // Commas and line ends are plain text inside quotes. The field "a ""b""" comes out as a
        // "b", and its last quote, with no other after it, closes it.
        fields.back().push_back(c);
      } else if (pos < text.size() && text[pos] == '"') {
        fields.back().push_back('"');
        ++pos;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\n') {
      return true;
    } else if (c == '\r') {
      if (pos < text.size() && text[pos] == '\n') ++pos;
      return true;
    } else {
      fields.back().push_back(c);
    }
  }
  // The text ran out before a line end: fine for a last row, unless a quoted field is still open.
  return !quoted;
}

// A record whose fields are usable: a frequency above 0 and a description.
void Take(ReadList& list, std::optional<int64_t> hz, std::string_view description, std::string_view name) {
  // The name stands in only when nothing is left of the description after conversion, for example
  // when it was all blanks.
  std::string text = FieldOfListText(description);
  if (text.empty()) text = FieldOfListText(name);
  if (!hz || *hz <= 0 || text.empty()) {
    ++list.unusable;
    return;
  }
  list.records.push_back({FrequencyTextOfHz(*hz), std::move(text)});
}

ReadList ReadChirp(std::string_view bytes, const std::string& what) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);  // a byte-order mark
  std::vector<std::string> header, fields;
  size_t pos = 0;
  CsvRecord(bytes, pos, header);
  // Columns are found by their header names, so their order is free and others may stand between
  // them.
  auto column = [&](std::string_view name) -> std::optional<size_t> {
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return i;
    return std::nullopt;
  };
  const auto location = column("Location"), frequency = column("Frequency");
  const auto name = column("Name"), comment = column("Comment");
  if (!location || !frequency) Refuse(what, "a CHIRP list needs its Location and Frequency columns");
  ReadList list;
  // Counts CSV records with the header as row 1, not lines: a row whose quoted field holds line
  // ends still counts once.
  for (int64_t line = 2; pos < bytes.size(); ++line) {
    if (!CsvRecord(bytes, pos, fields)) Refuse(what, "cut short inside a quoted field on row " + std::to_string(line));
    if (fields.size() == 1 && TrimBlanks(fields[0]).empty()) continue;  // an empty line
    // After this test each column index taken from the header is in range for the row. A longer
    // row passes.
    if (fields.size() < header.size())
      Refuse(what, "row " + std::to_string(line) + " has " + std::to_string(fields.size()) + " of the " +
                       std::to_string(header.size()) + " columns (cut short?)");
    const std::string_view text = fields[*frequency];
    const std::optional<int64_t> hz = HzOfDecimal(text, 1000000);
    // A blank frequency goes on to Take and is counted as unusable; text that cannot be read as
    // one refuses the whole list.
    if (!hz && !TrimBlanks(text).empty())
      Refuse(what, "row " + std::to_string(line) + ": the frequency \"" + std::string(text) + "\" is no number of MHz");
    // The empty strings are temporaries that last until the call returns, which is long enough for
    // the views Take gets.
    Take(list, hz, comment ? fields[*comment] : std::string(), name ? fields[*name] : std::string());
  }
  return list;
}

// gqrx's bookmarks.csv: the tag lines ("name; colour") up to an empty line,
// then comment lines and bookmarks of exactly five fields.
ReadList ReadGqrx(std::string_view bytes, const std::string& what) {
  ReadList list;
  bool tags = true;
  int64_t number = 0;
  for (std::string_view line : Lines(bytes)) {
    ++number;
    // The first blank line ends the tags for good. From then on a line of two fields is refused as
    // a cut bookmark.
    if (TrimBlanks(line).empty()) {
      tags = false;
      continue;
    }
    if (line.front() == '#') continue;
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
      const size_t semicolon = line.find(';', start);
      // With no semicolon left the count is huge and substr stops at the line's end, which gives
      // the last field.
      fields.push_back(TrimBlanks(line.substr(start, semicolon - start)));
      if (semicolon == std::string_view::npos) break;
      start = semicolon + 1;
    }
    if (tags && fields.size() == 2) continue;
    if (fields.size() != 5)
      Refuse(what, "line " + std::to_string(number) + " has " + std::to_string(fields.size()) +
                       " fields, a gqrx bookmark five (cut short?)");
    const std::optional<int64_t> hz = HzOfDecimal(fields[0], 1);
    if (!hz) Refuse(what, "line " + std::to_string(number) + ": the frequency is no number of Hz");
    Take(list, hz, fields[1], {});
  }
  return list;
}

// SDR++'s frequency manager: {"bookmarks": {NAME: {"frequency": Hz, ...}}}.
ReadList ReadSdrpp(std::string_view bytes, const std::string& what) {
  const JsonValue whole = ReadJson(bytes, what);
  const JsonValue* bookmarks = whole.Member("bookmarks");
  // Member finds nothing in a value that is no object, so it could be called before this test of
  // the kind.
  if (whole.kind != JsonValue::Kind::kObject || !bookmarks || bookmarks->kind != JsonValue::Kind::kObject)
    Refuse(what, "an SDR++ list is an object with an object \"bookmarks\"");
  ReadList list;
  for (size_t i = 0; i < bookmarks->names.size(); ++i) {
    const std::string& name = bookmarks->names[i];
    const JsonValue& bookmark = bookmarks->values[i];
    const JsonValue* frequency = bookmark.Member("frequency");
    if (bookmark.kind != JsonValue::Kind::kObject || !frequency || frequency->kind != JsonValue::Kind::kNumber)
      Refuse(what, "the bookmark \"" + name + "\" has no frequency");
    // Stays empty for a number out of range, which Take counts as unusable. The range is tested
    // before llround, whose result is unspecified for a number too large for it.
    std::optional<int64_t> hz;
    if (frequency->number > 0 && frequency->number <= kMostListMhz * 1e6) hz = std::llround(frequency->number);
    Take(list, hz, name, {});
  }
  return list;
}

// The database's own form, read as the door and havensort read it; its
// last line must be ended, or the file was cut short.
ReadList ReadFreqhaven(std::string_view bytes, const std::string& what) {
  // Byte 26 ends the data, and without one npos takes the whole text. This view serves only the
  // check of the last line; the records below are read from bytes.
  std::string_view data = bytes.substr(0, bytes.find(static_cast<char>(26)));
  while (!data.empty() && data.back() == 0) data.remove_suffix(1);
  if (!data.empty() && data.back() != '\r' && data.back() != '\n')
    Refuse(what, "its last line has no line end (cut short?)");
  ReadList list;
  ForEachRecordLine(bytes, what, [&](std::string_view frequency, std::string_view description) {
    // Control bytes are left out and bytes above 127 stay as they are, without the conversion from
    // UTF-8 that the other formats get.
    std::string kept, text;
    for (char c : frequency)
      if (static_cast<unsigned char>(c) >= 32 && c != 127) kept.push_back(c);
    for (char c : description)
      if (static_cast<unsigned char>(c) >= 32 && c != 127) text.push_back(c);
    const double mhz = FrequencyValue(kept);
    // Written as a negation so that a NaN is caught too; mhz <= 0 would let it through.
    if (!(mhz > 0) || text.empty()) {
      ++list.unusable;
      return;
    }
    list.records.push_back({std::move(kept), std::move(text)});
  });
  return list;
}

}  // namespace

// Judges by the first characters alone; the reader does the real checking. Leading blanks are
// passed over except for CHIRP, whose header must start the text. Only this copy of the view loses
// the byte-order mark, so ReadChirp takes it off again.
std::optional<ListFormat> ListFormatOfContent(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string_view start = bytes;
  while (!start.empty() && (start.front() == ' ' || start.front() == '\t' || start.front() == '\r' ||
                            start.front() == '\n'))
    start.remove_prefix(1);
  if (bytes.substr(0, 9) == "Location,") return ListFormat::kChirp;
  if (start.substr(0, 1) == "{") return ListFormat::kSdrpp;
  if (start.substr(0, 10) == "# Tag name" || start.substr(0, 11) == "# Frequency") return ListFormat::kGqrx;
  if (start.substr(0, 1) == "\"") return ListFormat::kFreqhaven;
  return std::nullopt;
}

ReadList ReadListFile(std::string_view bytes, ListFormat format, const std::string& what) {
  switch (format) {
    case ListFormat::kChirp: return ReadChirp(bytes, what);
    case ListFormat::kGqrx: return ReadGqrx(bytes, what);
    case ListFormat::kSdrpp: return ReadSdrpp(bytes, what);
    case ListFormat::kFreqhaven: return ReadFreqhaven(bytes, what);
  }
  return {};
}

std::string FieldOfListText(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the length; 0 marks a byte that cannot begin a character, such as 0x80
    // to 0xC1. For C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is 0xE9, an e with an acute
    // accent.
    int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                 : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (int k = 1; k < length; ++k) {
      // Past the end a 0 is taken, which is no continuation byte, so a sequence cut short counts
      // as bad without a read beyond the text.
      const unsigned char next = i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0;
      if ((next & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (length == 0) {  // no UTF-8: one byte taken as an unknown character
      // Only the one byte is given up, so what follows is read afresh: E9 followed by "t" gives
      // "?t".
      out.push_back('?');
      ++i;
      continue;
    }
    i += length;
    if (cp < 32 || cp == 127 || (cp >= 0x80 && cp < 0xA0)) continue;
    if (cp == '"') {
      out.push_back('\'');
      continue;
    }
    const int byte = Cp437OfCodePoint(cp);
    // A glyph of a control byte (a smiling face is byte 1) stays out of the
    // database's bytes.
    out.push_back(byte < 32 || byte == 127 ? '?' : static_cast<char>(byte));
  }
  // Trimmed last, because a control character dropped at either end can leave a blank there. Text
  // of nothing but blanks and controls comes out empty, which Take relies on.
  return std::string(TrimBlanks(out));
}

// Writes Hz as MHz. Take passes only values above 0; a negative one would put a second minus sign
// into the fraction.
std::string FrequencyTextOfHz(int64_t hz) {
  std::string text = std::to_string(hz / 1000000) + ".";
  std::string fraction = std::to_string(hz % 1000000);
  // The zeros in front keep the digits in their places: 7050000 leaves 50000, padded to 050000 and
  // then cut to 05, so the text is 7.05 and not 7.5. One digit always stays, so 146000000 gives
  // 146.0.
  fraction.insert(0, 6 - fraction.size(), '0');
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  return text + fraction;
}

}  // namespace freqhaven
