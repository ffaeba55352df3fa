/*
 * Makes and reads the first line of a packet, checks board names and reserves packet files. The
 * header writer and reader must agree byte for byte, since the reader takes the line apart by
 * fixed pieces. Its verdict rests on the board name found at the end.
 */
#include "maint/board_packet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>

#include "common/run_error.h"

namespace freqhaven {

bool IsBoardName(std::string_view name) {
  if (name.empty() || name.size() > kMostBoardName) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
          std::string_view("._-:/@").find(c) != std::string_view::npos))
      return false;
  return true;
}

std::string BoardFileName(std::string_view name) {
  std::string file(name);
  for (char& c : file)
    if (c == ':' || c == '/' || c == '@') c = '_';
  return file;
}

std::string PacketHeaderLine(const PacketHeader& header) {
  return std::string(kPacketTag) + "RECORDS " + std::to_string(header.records) + " FROM " + header.from + "\r\n";
}

// Compares only "FREQHAVEN-PACKET", without the version, so a packet of another version is still
// recognised here and then refused by ReadPacketHeader.
bool LooksLikePacket(std::string_view bytes) { return bytes.substr(0, 16) == kPacketTag.substr(0, 16); }

PacketHeader ReadPacketHeader(std::string_view bytes, std::string_view& body, const std::string& what) {
  const size_t end = bytes.find("\r\n");
  if (bytes.substr(0, kPacketTag.size()) != kPacketTag || end == std::string_view::npos)
    throw RunError(kBadFileFormat, what + ": no Freqhaven packet of this version");
  std::string_view line = bytes.substr(kPacketTag.size(), end - kPacketTag.size());
  body = bytes.substr(end + 2);
  PacketHeader header;
  if (line.substr(0, 8) == "RECORDS ") {
    line.remove_prefix(8);
    // From "2 FROM 21:1/1" this takes 2 and leaves " FROM 21:1/1"; without a number nothing is
    // consumed and ec tells of it.
    auto [stop, ec] = std::from_chars(line.data(), line.data() + line.size(), header.records);
    line.remove_prefix(stop - line.data());
    if (ec == std::errc() && header.records >= 0 && line.substr(0, 6) == " FROM ") header.from = line.substr(6);
  }
  // A wrong word, a bad or negative count or a missing FROM leaves the name empty, which
  // IsBoardName refuses, so this one test catches them all.
  if (!IsBoardName(header.from)) throw RunError(kBadFileFormat, what + ": its first line is no packet header");
  return header;
}

std::string MakePacketFile(const std::string& directory) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[16];
    std::snprintf(name, sizeof name, "FH%06X.FHP", static_cast<unsigned>(random()) & 0xFFFFFFu);
    const std::string path = directory + "/" + name;
    // O_EXCL makes claiming the name a single step: if the file exists, another name is drawn, up
    // to 100 times, while other errors end the search.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) ThrowErrno(errno, path);
  }
  throw RunError(kPathFileAccessError, directory + ": no free packet name");
}

}  // namespace freqhaven
