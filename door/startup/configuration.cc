#include "door/startup/configuration.h"

#include <cmath>
#include <cstddef>

#include "common/ascii_case.h"
#include "common/file_names.h"
#include "common/numeric.h"
#include "common/run_error.h"
#include "door/startup/read_drop_file.h"

namespace freqhaven {
namespace {

// Eight short lines; reading stops here, as for the drop files, so that a
// huge file in its place cannot fill the memory.
inline constexpr size_t kConfigurationByteLimit = size_t{16} << 20;

// Reads items and lines from the file's bytes. A line ends at CR LF or at
// a lone LF (sysops edit this file on Linux too).
class ItemReader {
 public:
  explicit ItemReader(const std::string& bytes) : s_(bytes) {}

  bool AtLineEnd() const { return pos_ >= s_.size() || s_[pos_] == '\n' || IsCrLf(pos_); }

  // One item: leading blanks skipped; a quoted item runs to its closing
  // quote and may hold commas; any other item ends at a comma or the end
  // of the line. Nothing left to read: error 62.
  std::string Item() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    if (pos_ >= s_.size()) throw RunError(kInputPastEnd, kConfigurationFileName);
    std::string item;
    if (s_[pos_] == '"') {
      ++pos_;
      while (!AtLineEnd() && s_[pos_] != '"') item += s_[pos_++];
      if (pos_ < s_.size() && s_[pos_] == '"') ++pos_;
      // Whatever follows the closing quote up to the delimiter is dropped.
      while (!AtLineEnd() && s_[pos_] != ',') ++pos_;
    } else {
      while (!AtLineEnd() && s_[pos_] != ',') item += s_[pos_++];
    }
    SkipDelimiter();
    return item;
  }

  // After an item that ended at a comma: skips the rest of its line.
  void FinishLine() {
    if (!endedAtComma_) return;
    while (!AtLineEnd()) ++pos_;
    SkipLineEnd();
    endedAtComma_ = false;
  }

  // The next whole line, or false at the end of the file.
  bool Line(std::string& line) {
    if (pos_ >= s_.size()) return false;
    line.clear();
    while (!AtLineEnd()) line += s_[pos_++];
    SkipLineEnd();
    return true;
  }

 private:
  bool IsCrLf(size_t at) const { return s_[at] == '\r' && at + 1 < s_.size() && s_[at + 1] == '\n'; }
  void SkipLineEnd() {
    if (pos_ >= s_.size()) return;
    pos_ += IsCrLf(pos_) ? 2 : 1;
  }
  void SkipDelimiter() {
    endedAtComma_ = false;
    if (pos_ >= s_.size()) return;
    if (s_[pos_] == ',') {
      ++pos_;
      endedAtComma_ = true;
      return;
    }
    SkipLineEnd();
  }

  const std::string& s_;
  size_t pos_ = 0;
  bool endedAtComma_ = false;
};

}  // namespace

void ParseConfiguration(const std::string& bytes, DoorSession& session) {
  ItemReader reader(bytes);
  session.sysopFirstName = reader.Item();
  session.sysopLastName = reader.Item();
  session.bbsTypeKeyword = reader.Item();
  UpperCaseAscii(session.bbsTypeKeyword);
  session.bbsName = reader.Item();
  SelectBbsType(session);
  session.dropFilePath = reader.Item();
  UpperCaseAscii(session.dropFilePath);
  session.portName = reader.Item();
  double flow = std::trunc(NumericValue(reader.Item()));
  session.flowControl = (flow >= 0 && flow <= 3) ? static_cast<int>(flow) : 0;
  // The optional eighth line is the BBS's telephone number.
  reader.FinishLine();
  std::string phone;
  session.bbsPhone = reader.Line(phone) ? phone : std::string();
}

void ReadConfiguration(DoorContext& ctx) {
  StageScope stage(ctx, kStageConfig);
  const std::string path = FindFileNoCase(kConfigurationFileName);
  const std::string bytes = ReadFileBytes(path, kConfigurationByteLimit);
  ParseConfiguration(bytes, ctx.session);
  TakeCommandLineDropFile(ctx.session);
}

void SelectBbsType(DoorSession& session) {
  const std::string& k = session.bbsTypeKeyword;
  if (k == "PCB14") {
    session.bbsType = BbsType::PCBoard;
    session.pcboardV14 = true;
  } else if (k == "PCB12") {
    session.bbsType = BbsType::PCBoard;
    session.pcboardV14 = false;
  } else if (k == "QBBS") {
    session.bbsType = BbsType::QuickBbs;
  } else if (k == "RBBS") {
    session.bbsType = BbsType::Rbbs;
  } else if (k == "WILDCAT") {
    session.bbsType = BbsType::Wildcat;
  } else if (k == "DOOR32") {
    session.bbsType = BbsType::Door32;
  } else if (k == "DOORSYS") {
    session.bbsType = BbsType::DoorSys;
  } else if (k == "CHAIN") {
    session.bbsType = BbsType::Chain;
  } else {
    session.bbsType = BbsType::Unknown;
    session.pcboardV14 = false;
  }
}

}  // namespace freqhaven
