// Whatever a caller sends (every byte value, escape sequences, huge units,
// a 64 KiB line): the door goes on, the sysop's terminal gets only its own
// renderer's sequences, and the database only whole, clean fields.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "tests/support/door_node.h"
#include "tests/support/output_checks.h"

namespace freqhaven::testing {
namespace {

// Types one unit and waits for its echo (its last printable byte,
// upper-cased). A large unit is written from another thread while this one
// reads the echo, so neither side's output can fill up and stall the other.
bool Unit(PtyProgram& door, const std::string& unit, const std::string& echoTail) {
  const size_t before = door.output().size();
  if (unit.size() < 1024) {
    door.Write(unit);
    return door.ReadUntil(echoTail, 10000, before);
  }
  std::thread writer([&] { door.Write(unit); });
  const bool echoed = door.ReadUntil(echoTail, 20000, before);
  if (!echoed) door.Signal(SIGKILL);  // frees a writer stuck on a full line
  writer.join();
  return echoed;
}

// Writes bytes nobody echoes, reading meanwhile for the same reason.
void Flood(PtyProgram& door, const std::string& bytes) {
  std::atomic<bool> written{false};
  std::thread writer([&] {
    door.Write(bytes);
    written = true;
  });
  door.ReadUntil([&](const std::string&) { return written.load(); }, 20000);
  if (!written) door.Signal(SIGKILL);
  writer.join();
}

void Pace() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

TEST(HostileInputTest, NothingReachesTheSysopOrTheDatabaseRaw) {
  NodeDirectory node(RecordLine("146.52", "FIRE"));
  PtyProgram door(DoorOptions(node));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));

  // Every byte as a unit of its own at the main menu (control bytes are
  // dropped, the rest echoed); 64 KiB at once that starts with Escape and
  // holds every byte but the Enter; then Enter redraws the menu.
  for (int b = 0; b < 256; ++b) {
    if (b == '\r') continue;
    door.Write(std::string(1, static_cast<char>(b)));
    Pace();
  }
  std::string junk(64 * 1024, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 131 % 256);
  for (char& c : junk)
    if (c == '\r') c = '\n';
  junk[0] = '\x1b';
  Flood(door, junk);
  Pace();
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  ", 10000));

  // Adding, with every byte between two printable keys of one read, and
  // escape sequences whole or among other keys.
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
  for (int b = 0; b < 256; ++b) {
    if (b == '\r' || b == '\b') continue;  // a lone one of these would act
    ASSERT_TRUE(Unit(door, "a" + std::string(1, static_cast<char>(b)) + "z", "Z")) << b;
  }
  ASSERT_TRUE(Answer(door, "\r", "Description: "));
  for (const std::string& seq : {std::string("\x1b[2J"), std::string("\x1b]0;OWNED\x07"), std::string("\x1b" "c"),
                                 std::string("\x1bP$q\x1b\\"), std::string("\n\"")}) {
    door.Write(seq);
    Pace();
  }
  ASSERT_TRUE(Unit(door, "x\x1b]0;OWNED\x07y", "Y"));
  ASSERT_TRUE(Unit(door, "x\x1b[6n\x1b[31;7m\"\ny", "Y"));
  ASSERT_TRUE(Unit(door, "x\x1b" "c\x9b" "2J\x1aq", "Q"));
  std::string huge(64 * 1024, 'W');
  huge += "END";
  ASSERT_TRUE(Unit(door, huge, "END"));
  ASSERT_TRUE(Answer(door, "\r", "Frequencies online:  2", 10000));
  ASSERT_TRUE(door.ReadUntil("Enter Choice:  ", 5000, door.output().rfind("online:")));

  ASSERT_TRUE(Answer(door, "5\r", kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Returning to:"));
  const ExitStatus st = door.WaitExit();
  ASSERT_TRUE(st.exited) << "signal " << st.signal;
  EXPECT_EQ(st.code, 0);

  // The database: the old record and one new one, every field clean.
  const std::string db = node.Database();
  size_t lines = 0;
  for (size_t at = 0; at < db.size(); ++lines) {
    const size_t end = db.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = db.substr(at, end - at);
    ASSERT_GE(line.size(), 5u);
    EXPECT_EQ(line.front(), '"');
    EXPECT_EQ(line.back(), '"');
    const size_t middle = line.find("\",\"");
    ASSERT_NE(middle, std::string::npos);
    for (const std::string& field : {line.substr(1, middle - 1), line.substr(middle + 3, line.size() - middle - 4)})
      // The delete character is the caller's Backspace: never stored.
      for (unsigned char c : field) ASSERT_TRUE(c >= 32 && c != 127 && c != '"') << "byte " << int(c) << " stored";
    at = end + 2;
  }
  EXPECT_EQ(lines, 2u);
  EXPECT_NE(db.find("WWWWEND\"\r\n"), std::string::npos);

  // The sysop's terminal: take out the renderer's own sequences; nothing
  // of a control byte may be left.
  const std::string term = door.terminalOutput();
  const std::regex own("\x1b\\[(\\?1049[hl]|\\?25[hl]|r|0m|2J|[0-9]+;[0-9]+H|0;[0-9]+;[0-9]+(;5)?m)");
  const std::string rest = std::regex_replace(term, own, "");
  for (size_t i = 0; i < rest.size(); ++i) {
    const unsigned char c = rest[i];
    ASSERT_FALSE(c < 32 || c == 127) << "byte " << int(c) << " at " << i << ": "
                                     << rest.substr(i > 40 ? i - 40 : 0, 80);
  }
  EXPECT_EQ(term.find("OWNED\x07"), std::string::npos);
  EXPECT_EQ(term.find("\xc2\x9b"), std::string::npos);  // no C1 CSI either
}

// A caller who types without end grows neither the line nor the record
// past the line's cap: what comes after it is dropped, unechoed.
TEST(HostileInputTest, AnEndlessLineStopsAtTheCap) {
  NodeDirectory node(RecordLine("146.52", "FIRE"));
  PtyProgram door(DoorOptions(node));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "2\r", "  Frequency: "));
  ASSERT_TRUE(Answer(door, "1\r", "Description: "));
  constexpr size_t kCap = 128 * 1024;
  Flood(door, std::string(kCap + 64 * 1024, 'w') + "END");
  Pace();
  ASSERT_TRUE(Answer(door, "\r", "Frequencies online:  2", 20000));
  const std::string db = node.Database();
  EXPECT_NE(db.find("\"1\",\"" + std::string(kCap, 'W') + "\"\r\n"), std::string::npos);
  EXPECT_EQ(db.find("END"), std::string::npos);
  EXPECT_EQ(door.output().find("WEND"), std::string::npos);
}

// The caller's name is the BBS's: a control byte in it reaches the caller's
// terminal shown as ^X, never raw, when the door thanks the caller.
TEST(HostileInputTest, AControlByteInTheCallersNameIsShownNotSent) {
  NodeDirectory node(RecordLine("146.52", "FIRE"));
  WriteFile(node.File("DORINFO1.DEF"), "THE SCANNER SHACK\r\nPAT\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\n"
                                       "EVIL\x1b]0;OWNED\x07\r\nHACKER\r\nSPRINGFIELD\r\n1\r\n30\r\n45\r\n");
  PtyProgram door(DoorOptions(node));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "5\r", kPressReturn));
  EXPECT_TRUE(HoldsText(door.output(), "Thanks Evil^[]0;Owned^G for using"));
  EXPECT_EQ(door.output().find("\x1b]0;"), std::string::npos);
}

}  // namespace
}  // namespace freqhaven::testing
