/*
 * Turns records into the text of a list for CHIRP, gqrx or SDR++, or into the database's own form.
 * A whole list needs Head, then Entry for the records, then Tail, which append to the caller's
 * string. For the three foreign formats Entry takes the frequency text to a double, to whole Hz
 * and to its band's row, and the description to UTF-8. The writer keeps its count and the SDR++
 * names between calls, so a second list needs a new writer.
 */
#include "common/formats/list_formats.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/ascii_case.h"
#include "common/cp437.h"
#include "common/database/frequency_file.h"

namespace freqhaven {
namespace {

// Below 30 MHz the short-wave and CB bands are AM; broadcast FM is wide;
// the air band is AM; everything else a scanner hears is narrow FM, which
// CHIRP is told as FM so that radios without a narrow mode load it too.
constexpr BandMode kBandModes[] = {
    {30, "AM", "AM", 10000, 2, 10000},
    {88, "FM", "Narrow FM", 10000, 0, 12500},
    {108, "WFM", "WFM (mono)", 160000, 1, 150000},
    {137, "AM", "AM", 10000, 2, 10000},
    {std::numeric_limits<double>::infinity(), "FM", "Narrow FM", 10000, 0, 12500},
};

struct FormatName {
  ListFormat format;
  const char* name;
  const char* fileName;
};
// The names here must be in lower case: ListFormatNamed lowers the caller's letters but not these.
constexpr FormatName kFormatNames[] = {
    {ListFormat::kChirp, "chirp", "FREQHAVEN.CSV"},
    {ListFormat::kGqrx, "gqrx", "bookmarks.csv"},
    {ListFormat::kSdrpp, "sdrpp", "freqhaven-sdrpp.json"},
    {ListFormat::kFreqhaven, "freqhaven", "FREQHAVEN.DAT"},
};

// CHIRP's columns: the ones Debian's CHIRP reads, which the newest loads too.
constexpr const char* kChirpHeader =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
    "Mode,TStep,Skip,Comment,URCALL,RPT1CALL,RPT2CALL,DVCODE\r\n";
constexpr size_t kChirpNameLength = 16;  // CHIRP's own cut of a name
constexpr const char* kGqrxTag = "Freqhaven";

// A CSV field: quoted when it holds a comma, a quote or a line end.
void AppendCsvField(std::string& out, std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out.push_back('"');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

// The first `count` characters of a UTF-8 text.
std::string_view FirstCharacters(std::string_view utf8, size_t count) {
  size_t i = 0;
  for (size_t seen = 0; i < utf8.size(); ++i) {
    // Continuation bytes (10xxxxxx) are passed over uncounted, so the cut falls before a
    // character's first byte and never inside one. With a count of 16, "Tower, runway é27 left" is
    // cut before the 7, after 17 bytes.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) break;
  }
  return utf8.substr(0, i);
}

// Escapes the quote and the backslash alone. JSON forbids bare control characters too, so the text
// must have lost them already, as ListText's result has.
void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

// Works on whole Hz, so no digit is lost to rounding: 462562500 gives 462 and 562500,
// "462.562500". The remainder is padded to six digits, without which 30005000 would read 30.5000.
// Needs a count that is not negative.
std::string MhzText(int64_t hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(hz / 1000000),
                static_cast<long long>(hz % 1000000));
  return text;
}

}  // namespace

std::optional<ListFormat> ListFormatNamed(std::string_view name) {
  for (const FormatName& f : kFormatNames) {
    const std::string_view known = f.name;
    bool same = name.size() == known.size();
    for (size_t i = 0; same && i < name.size(); ++i) same = LowerAscii(name[i]) == known[i];
    if (same) return f.format;
  }
  return std::nullopt;
}

const char* ListFormatName(ListFormat format) {
  for (const FormatName& f : kFormatNames)
    if (f.format == format) return f.name;
  return "";
}

const char* ListFileName(ListFormat format) {
  for (const FormatName& f : kFormatNames)
    if (f.format == format) return f.fileName;
  return "";
}

// The rows must stay in rising order, since the first limit above the frequency wins: 88 is not
// below 88, so it falls to the 108 row, WFM.
const BandMode& ModeOfBand(double mhz) {
  for (const BandMode& band : kBandModes)
    if (mhz < band.belowMhz) return band;
  // Reached by NaN and infinity, which are below no row's limit.
  return kBandModes[std::size(kBandModes) - 1];
}

std::optional<int64_t> ListHz(double mhz) {
  if (!(mhz > 0 && mhz <= kMostListMhz)) return std::nullopt;  // NaN too
  // Rounded, not cut, as the product may land a hair under the whole number. The limit checked
  // above keeps it within 10^12.
  const int64_t hz = std::llround(mhz * 1e6);
  // A positive frequency under half a hertz rounds to 0 and is refused: 0.0000001 MHz is 0.1 Hz.
  if (hz <= 0) return std::nullopt;
  return hz;
}

std::string ListText(std::string_view cp437) {
  std::string kept;
  kept.reserve(cp437.size());
  for (char c : cp437) {
    // Where char is signed, bytes from 128 up would be negative and fail the test for 32, losing
    // the accented letters.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) kept.push_back(c);
  }
  return Utf8FromCp437(kept);
}

void ListWriter::Head(std::string& out) {
  switch (format_) {
    case ListFormat::kChirp:
      out.append(kChirpHeader);
      break;
    case ListFormat::kGqrx: {
      char line[64];
      std::snprintf(line, sizeof line, "%-20s;  %s\n", kGqrxTag, "#c0c0c0");
      out.append("# Tag name          ;  color\n");
      out.append(line);
      out.append("\n# Frequency ; Name                     ; Modulation          ;  Bandwidth; Tags\n");
      break;
    }
    case ListFormat::kSdrpp:
      out.append("{\n  \"bookmarks\": {");
      break;
    case ListFormat::kFreqhaven:
      break;
  }
}

bool ListWriter::Entry(std::string& out, std::string_view frequency, std::string_view description) {
  // Taken before the number check, so a record whose frequency is no number is kept in this form.
  if (format_ == ListFormat::kFreqhaven) {
    WriteRecord(out, frequency, description);
    ++written_;
    return true;
  }
  const double mhz = FrequencyValue(frequency);
  const std::optional<int64_t> hz = ListHz(mhz);
  if (!hz) return false;
  const BandMode& band = ModeOfBand(mhz);
  const std::string text = ListText(description);
  // Counted before the entry is written: CHIRP's Location starts at 1, and the SDR++ branch knows
  // its first entry by a count of 1.
  ++written_;
  switch (format_) {
    case ListFormat::kChirp:
      out.append(std::to_string(written_));
      out.push_back(',');
      // Cut first and quoted after, so added quotes do not use up the 16 characters; the full text
      // goes into Comment.
      AppendCsvField(out, FirstCharacters(text, kChirpNameLength));
      out.push_back(',');
      out.append(MhzText(*hz));
      out.append(",,0.000000,,88.5,88.5,023,NN,");
      out.append(band.chirp);
      out.append(",5.00,,");
      AppendCsvField(out, text);
      out.append(",,,,\r\n");
      break;
    case ListFormat::kGqrx: {
      std::string name = text;
      // The semicolon parts the fields of this format, so one inside a description would shift
      // those after it.
      for (char& c : name)
        if (c == ';') c = ',';
      char head[32], tail[64];
      std::snprintf(head, sizeof head, "%12lld; ", static_cast<long long>(*hz));
      std::snprintf(tail, sizeof tail, "; %-20s; %10d; %s\n", band.gqrx, band.gqrxBandwidthHz, kGqrxTag);
      out.append(head);
      out.append(name);
      if (name.size() < 25) out.append(25 - name.size(), ' ');
      out.append(tail);
      break;
    }
    case ListFormat::kSdrpp: {
      // The frequency manager keeps the first of two bookmarks of one name.
      std::string name = text.empty() ? MhzText(*hz) : text;
      // Three records called "Fire" become "Fire", "Fire (2)" and "Fire (3)". Numbered names enter
      // the set as well, so a later description that reads "Fire (2)" itself becomes "Fire (2)
      // (2)".
      if (!sdrppNames_.insert(name).second) {
        for (int n = 2;; ++n) {
          std::string numbered = name + " (" + std::to_string(n) + ")";
          if (sdrppNames_.insert(numbered).second) {
            name = std::move(numbered);
            break;
          }
        }
      }
      // The comma goes before an entry rather than after it, so none is left hanging after the
      // last.
      out.append(written_ == 1 ? "\n    " : ",\n    ");
      AppendJsonString(out, name);
      out.append(": {\n      \"bandwidth\": ");
      out.append(std::to_string(band.sdrppBandwidthHz));
      out.append(",\n      \"frequency\": ");
      out.append(std::to_string(*hz));
      out.append(",\n      \"mode\": ");
      out.append(std::to_string(band.sdrppMode));
      out.append("\n    }");
      break;
    }
    case ListFormat::kFreqhaven:
      break;
  }
  return true;
}

void ListWriter::Tail(std::string& out) {
  // With no entries the brace opened by Head is closed on the same line, giving an empty object.
  if (format_ == ListFormat::kSdrpp) out.append(written_ ? "\n  }\n}\n" : "}\n}\n");
}

}  // namespace freqhaven
