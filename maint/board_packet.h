// The packets boards swap their new records in: a first line naming the
// format, the sending board and the record count, then the records as the
// database holds them. A packet that is cut short or of another program is
// told by that line, so it is refused whole.
//
//   FREQHAVEN-PACKET 1 RECORDS 2 FROM 21:1/1
//   "146.52","2m calling"
//   "162.55","WX1"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace freqhaven {

inline constexpr std::string_view kPacketTag = "FREQHAVEN-PACKET 1 ";

// The most characters of a board's name, and which they may be: a node
// address (21:1/1@fidonet) or a plain name (scanner-shack).
inline constexpr size_t kMostBoardName = 64;
bool IsBoardName(std::string_view name);
// A board's name as a file name of the state folder ("21:1/1" is "21_1_1").
std::string BoardFileName(std::string_view name);

struct PacketHeader {
  int64_t records = 0;
  std::string from;
};
std::string PacketHeaderLine(const PacketHeader& header);  // with its CR LF

// Whether `bytes` begin as a packet does.
bool LooksLikePacket(std::string_view bytes);
// The header of a packet, and in `body` the bytes after its line. A first
// line that is no packet header: RunError 90 naming `what`.
PacketHeader ReadPacketHeader(std::string_view bytes, std::string_view& body, const std::string& what);

// A new packet's name in `directory`, for 8.3 file systems and a mailer's
// outbound: FH, six hex digits, .FHP; made there (empty) so that no other
// run takes it. Returns its path.
std::string MakePacketFile(const std::string& directory);

}  // namespace freqhaven
