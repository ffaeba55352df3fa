// With FREQHAVEN_FORMATS=on, the download offers the list in the form the
// caller's radio or SDR program loads (CHIRP, gqrx, SDR++) for one range or
// all of them, written for this caller alone into a private temporary file
// that is removed however the download ends.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/formats/list_formats.h"
#include "door/door_context.h"
#include "door/leaving/activity_log.h"

namespace freqhaven {

// One caller's export, on disk while the object lives.
class ListDownload {
 public:
  ListDownload(ListFormat format, std::optional<MhzRange> range);
  ~ListDownload();
  ListDownload(const ListDownload&) = delete;
  ListDownload& operator=(const ListDownload&) = delete;

  // Writes the list from the database (its errors as the listing's).
  void Write();

  ListFormat format() const { return format_; }
  const char* fileName() const { return ListFileName(format_); }
  const std::string& path() const { return path_; }
  int64_t written() const { return written_; }
  // What the activity log says of the list: "chirp 100-200 MHz", "gqrx all".
  std::string LogDetail() const;
  SentList Logged() const { return {fileName(), path_, LogDetail()}; }
  // What the caller is told of the range: "100.0000 - 199.9999 MHz".
  std::string RangeText() const;

 private:
  ListFormat format_;
  std::optional<MhzRange> range_;
  std::string directory_;
  std::string path_;
  int64_t written_ = 0;
};

// The caller's choice of list, before the protocol, written: null for the
// database file (Enter). The range question follows for the other lists.
std::unique_ptr<ListDownload> ChooseListDownload(DoorContext& ctx);

// The download screen of an export, up to the protocol question.
void DrawListDownloadScreen(DoorContext& ctx, const ListDownload& list);

// Said when the range chosen holds no frequency; the caller is back at the
// main menu after Enter.
void TellListEmpty(DoorContext& ctx);

}  // namespace freqhaven
