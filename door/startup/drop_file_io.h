// Reading drop files as the BBS left them: never created, never changed.
#pragma once

#include <cstdio>
#include <string>

namespace freqhaven {

// A text drop file read line by line; a line ends at CR LF or a lone LF.
class DropFileLines {
 public:
  // Missing file: error 53 (and the other open errors by their numbers).
  explicit DropFileLines(const std::string& path);
  ~DropFileLines();
  DropFileLines(const DropFileLines&) = delete;
  DropFileLines& operator=(const DropFileLines&) = delete;
  // The next line without its end; none left: error 62.
  std::string Next();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

// Record `recordNumber` (from 1) of a file of 128-byte records. Missing
// file: error 53; a file that ends before the record does: error 62.
std::string ReadDropRecord(const std::string& path, double recordNumber);

inline constexpr size_t kDropRecordLength = 128;

// The whole of a drop file found without regard to case. Missing file:
// error 53 (and the other open and read errors by their numbers).
std::string ReadDropFileBytes(const std::string& path);

}  // namespace freqhaven
