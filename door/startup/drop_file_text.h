// A drop file's bytes as start-up read them, split the ways the readers
// need: text lines, or fixed records.
#pragma once

#include <cstddef>
#include <string>

namespace freqhaven {

// One drop file as read from disk. `path` is the name it was found under;
// the errors raised while parsing it carry that name.
struct DropFileBytes {
  std::string path;
  std::string bytes;
};

// The file's lines one by one; a line ends at CR LF or a lone LF.
class DropFileLines {
 public:
  explicit DropFileLines(const DropFileBytes& file) : file_(file) {}
  // The next line without its end; none left: error 62.
  std::string Next();

 private:
  const DropFileBytes& file_;
  size_t pos_ = 0;
};

inline constexpr size_t kDropRecordLength = 128;

// Record `recordNumber` (from 1) of a file of 128-byte records; a file
// that ends before the record does: error 62.
std::string DropRecord(const DropFileBytes& file, double recordNumber);

}  // namespace freqhaven
