// The lists a radio or an SDR program loads, written from the database's
// records: CHIRP's CSV, gqrx's bookmarks.csv and SDR++'s frequency manager
// JSON, and the database's own form. One table says which mode each band
// takes; havenexport and the door's download both write through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace freqhaven {

enum class ListFormat { kChirp, kGqrx, kSdrpp, kFreqhaven };

// "chirp", "gqrx", "sdrpp", "freqhaven" (any case); none for another word.
std::optional<ListFormat> ListFormatNamed(std::string_view name);
const char* ListFormatName(ListFormat format);

// The modulation each program is told for a frequency, and the filter
// width it opens, from the band the frequency lies in.
struct BandMode {
  double belowMhz;           // the row holds frequencies below this
  const char* chirp;         // CHIRP's Mode column
  const char* gqrx;          // gqrx's Modulation field
  int gqrxBandwidthHz;
  int sdrppMode;             // SDR++: NFM 0, WFM 1, AM 2, DSB 3, USB 4, CW 5, LSB 6, RAW 7
  int sdrppBandwidthHz;
};
const BandMode& ModeOfBand(double mhz);

// A frequency range in MHz, low <= f < high.
struct MhzRange {
  double low = 0;
  double high = 0;
  bool Holds(double mhz) const { return mhz >= low && mhz < high; }
};

// The highest frequency a list is given (1 THz): anything above is no
// radio's, and would not fit the Hz counts the formats hold.
inline constexpr double kMostListMhz = 1e6;

// The whole Hz of a frequency in MHz, when it is a positive number no
// higher than kMostListMhz; none otherwise.
std::optional<int64_t> ListHz(double mhz);

// A CP437 text as UTF-8 for another program's list: control bytes (0-31,
// 127) are dropped, the rest become their glyphs.
std::string ListText(std::string_view cp437);

// Writes one list: the head, one entry a record, the tail, appended to a
// string that the caller empties into its file as it likes.
class ListWriter {
 public:
  explicit ListWriter(ListFormat format) : format_(format) {}

  void Head(std::string& out);
  // False (nothing written) when the frequency is not a positive number no
  // higher than kMostListMhz. The database's own form takes every record.
  bool Entry(std::string& out, std::string_view frequency, std::string_view description);
  void Tail(std::string& out);

  int64_t written() const { return written_; }

 private:
  ListFormat format_;
  int64_t written_ = 0;
  std::unordered_set<std::string> sdrppNames_;  // SDR++ skips a repeated name
};

// The file name a caller's program expects each list under.
const char* ListFileName(ListFormat format);

}  // namespace freqhaven
