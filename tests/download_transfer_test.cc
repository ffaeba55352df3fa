// The download end to end: the door on a pseudo-terminal, the caller's
// side running the real rz (on a socket pair whose bytes the test relays
// to and from the pty master, so that no tcflush of rz touches the line).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>
#include <tuple>

#include "tests/support/caller_screen.h"
#include "tests/support/door_node.h"
#include "tests/support/spawn.h"

namespace freqhaven::testing {
namespace {

// A node on port 2 whose database holds every byte value.
// Every byte value a description may hold, over several blocks.
std::string EveryByteDatabase() {
  std::string database;
  for (int i = 0; i < 300; ++i) {
    database += "\"" + std::to_string(100 + i) + ".5\",\"CHANNEL " + std::to_string(i) + " ";
    database += static_cast<char>(128 + i % 128);
    database += "\"\r\n";
  }
  return database;
}

struct DownloadDirectory : NodeDirectory {
  explicit DownloadDirectory(const std::string& bytes = EveryByteDatabase())
      : NodeDirectory(bytes,
                      // the driver finds the database whatever its case
                      {.databaseName = "freqhaven.dat", .configuration = {.port = "COM2", .phone = ""}, .graphics = 0}),
        database(bytes) {
    std::filesystem::create_directory(path + "/received");
  }
  void Write(const std::string& name, const std::string& bytes) const { WriteFile(File(name), bytes); }
  const std::string database;
};

// The activity log's download line, however the transfer ended: the
// protocol, the file, and the end.
void ExpectDownloadLogged(const DownloadDirectory& dir, const std::string& protocol, const std::string& end) {
  const std::string log = ReadFile(dir.File("FREQHAVEN.LOG"));
  const std::regex line(" download " + protocol + " FREQHAVEN\\.DAT \\d+ bytes " + end + "\n");
  EXPECT_TRUE(std::regex_search(log, line)) << log;
}

// The door with its caller's line, port 2, on standard input and output.
PtyOptions DoorOn(const DownloadDirectory& dir, std::vector<std::pair<std::string, std::string>> env = {}) {
  return DoorOptions(dir, {.line = DoorStart::Line::kStdio, .port = 2, .env = std::move(env)});
}

// How the test's relay treats the caller's side.
struct CallerLink {
  // 'X' or 'Y': rz's last ACK in that protocol, and anything after it, are
  // lost, as a line loses them while the receiver exits.
  char loseLastAckOf = 0;
  // When set, the door's bytes reach rz at most this many at a time, with
  // a short pause between: a slow line that still moves.
  size_t slowChunk = 0;
  // The door's line is a telnet socket: the relay is the caller's telnet
  // client, taking commands out of the door's bytes (IAC IAC as 255) and
  // doubling 255 in rz's.
  bool telnet = false;
  // Over telnet, what the client agreed: false where it refused binary for
  // that direction, which then carries CR as CR NUL.
  bool doorBinary = true, callerBinary = true;
  // When set, the door is sent SIGTERM once this many of its bytes have
  // reached rz, and rz is given a few seconds after the door has gone to
  // end by itself, as a caller's program does when it is told.
  size_t sigtermAfter = 0;
  // When set, the sysop presses this key once `keyAfter` of the door's
  // bytes have reached rz; rz is then given a few seconds after the door
  // has gone, as for SIGTERM.
  std::string sysopKey;
  size_t keyAfter = 0;
  // When set, whether the sysop's screen showed this after the key while
  // rz still ran goes to `shownDuring`.
  std::string sysopSees;
  bool* shownDuring = nullptr;
};

// The caller's client side of telnet, as far as a download needs it: its
// answers to the door's offer, what the door sends with every command and
// subnegotiation taken out, and rz's bytes encoded. A direction the client
// refused binary for is NVT: CR goes as CR NUL (CR LF as it is).
class ClientTelnet {
 public:
  ClientTelnet(bool doorBinary, bool callerBinary) : doorBinary_(doorBinary), callerBinary_(callerBinary) {}

  // The answers to the door's WILL and DO commands in `offer`: yes to all,
  // except binary where refused and the window size, which it never sends.
  std::string Answer(std::string_view offer) const {
    std::string answers;
    for (size_t i = 0; i + 2 < offer.size(); ++i) {
      if (static_cast<unsigned char>(offer[i]) != 255) continue;
      const unsigned char verb = offer[i + 1], option = offer[i + 2];
      if (verb == 251) answers += {'\xff', static_cast<char>(option == 0 && !doorBinary_ ? 254 : 253), static_cast<char>(option)};
      if (verb == 253) {
        const bool no = (option == 0 && !callerBinary_) || option == 31;
        answers += {'\xff', static_cast<char>(no ? 252 : 251), static_cast<char>(option)};
      }
      if (verb >= 251 && verb <= 254) i += 2;
    }
    return answers;
  }

  std::string Decode(std::string_view wire) {
    std::string data;
    for (unsigned char c : wire) {
      switch (state_) {
        case kData:
          if (afterCr_) {
            afterCr_ = false;
            if (c == 0) break;
          }
          if (c == 255) {
            state_ = kIac;
          } else {
            data += static_cast<char>(c);
            afterCr_ = c == '\r' && !doorBinary_;
          }
          break;
        case kIac:
          if (c == 255) data += static_cast<char>(c);
          state_ = c == 250 ? kSb : c >= 251 && c <= 254 ? kOption : kData;
          break;
        case kOption:
          state_ = kData;
          break;
        case kSb:
          if (c == 255) state_ = kSbIac;
          break;
        case kSbIac:
          state_ = c == 240 ? kData : kSb;
          break;
      }
    }
    return data;
  }
  std::string Encode(std::string_view data) const {
    std::string wire;
    for (size_t i = 0; i < data.size(); ++i) {
      wire += data[i];
      if (data[i] == '\xff') wire += data[i];
      if (data[i] == '\r' && !callerBinary_ && (i + 1 == data.size() || data[i + 1] != '\n')) wire += '\0';
    }
    return wire;
  }

 private:
  const bool doorBinary_, callerBinary_;
  enum { kData, kIac, kOption, kSb, kSbIac } state_ = kData;
  bool afterCr_ = false;
};

// Whether `fromDoor` is what sz sends last in `protocol`, the one rz ACKs
// before it exits: XMODEM's EOT, or YMODEM's closing header (block 0 with
// no file name).
bool IsLastToAnswer(char protocol, const std::string& fromDoor) {
  if (protocol == 'X') return fromDoor == "\x04";
  return fromDoor.size() == 133 && fromDoor.compare(0, 4, std::string("\x01\x00\xff\x00", 4)) == 0;
}

// Runs rz with `args` in `dir` and relays its bytes with the door until rz
// has exited (or the guard time has passed: then it is killed).
int ReceiveWithRz(PtyProgram& door, const std::vector<std::string>& args, const std::string& dir,
                  CallerLink link = {}) {
  int pair[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const pid_t rz = Spawn({.argv = args, .workDir = dir, .in = pair[1], .out = pair[1]});
  close(pair[1]);
  std::atomic<bool> done{false};
  // What the door sent since rz last spoke: the lock-step protocols answer
  // exactly that.
  std::mutex sinceReplyLock;
  std::string sinceReply;
  bool lost = false;
  // rz to the door.
  ClientTelnet client(link.doorBinary, link.callerBinary);
  std::thread toDoor([&] {
    ReadChunksUntil(pair[0], done, [&](std::string_view bytes) {
      {
        std::lock_guard<std::mutex> hold(sinceReplyLock);
        if (link.loseLastAckOf && IsLastToAnswer(link.loseLastAckOf, sinceReply)) lost = true;
        sinceReply.clear();
      }
      if (!lost) door.Write(link.telnet ? client.Encode(bytes) : std::string(bytes));
    });
  });
  // The door to rz, until rz has gone.
  size_t relayed = door.output().size();
  const size_t start = relayed;
  int status = -1;
  bool signalled = false;
  size_t keyAt = std::string::npos;
  door.ReadUntil(
      [&](const std::string& out) {
        if (link.sigtermAfter && !signalled && relayed - start >= link.sigtermAfter) {
          door.Signal(SIGTERM);
          signalled = true;
        }
        if (!link.sysopKey.empty() && keyAt == std::string::npos && relayed - start >= link.keyAfter) {
          keyAt = door.terminalOutput().size();
          door.WriteTerminal(link.sysopKey);
          signalled = true;
        }
        if (link.shownDuring && keyAt != std::string::npos && !*link.shownDuring)
          *link.shownDuring = door.terminalOutput().find(link.sysopSees, keyAt) != std::string::npos;
        if (out.size() > relayed) {
          const size_t n = link.slowChunk ? std::min(link.slowChunk, out.size() - relayed) : out.size() - relayed;
          const std::string bytes =
              link.telnet ? client.Decode(std::string_view(out).substr(relayed, n)) : out.substr(relayed, n);
          {
            // What rz is given: on telnet, with the line's commands out.
            std::lock_guard<std::mutex> hold(sinceReplyLock);
            sinceReply += bytes;
          }
          // rz may have gone (told to stop): no SIGPIPE for the test.
          (void)!send(pair[0], bytes.data(), bytes.size(), MSG_NOSIGNAL);
          relayed += n;
          if (link.slowChunk) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return waitpid(rz, &status, WNOHANG) == rz;
      },
      20000);
  if (status == -1 && signalled) status = WaitGuarded(rz, 5000);
  if (status == -1) {
    kill(rz, SIGKILL);
    waitpid(rz, &status, 0);
  }
  done = true;
  toDoor.join();
  close(pair[0]);
  EXPECT_EQ(lost, link.loseLastAckOf != 0) << "rz's last ACK was not where the test looked for it";
  return status;
}

// The door to the main menu, then the download with protocol `answer`.
void StartDownload(PtyProgram& door, const std::string& answer, const std::string& chosen) {
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "3\r", "(Z)modem: "));
  // What the caller's terminal shows at the protocol prompt.
  const std::string& out = door.output();
  const CallerScreen screen = RenderCallerScreen(out.substr(out.rfind("\x1b[2J")));
  const std::vector<std::string> rows = {
      "",
      "   Freqhaven v1.00 allows you to download the list in the following format:",
      "",
      "\"134.5678\",\"Example Frequency Description\"",
      "",
      "",
      "The program will pause to allow you to begin your download sequence",
      "and then will begin the transfer of the file named FREQHAVEN.DAT.",
      "",
      "This file contains ALL of the frequencies currently online in our database.",
      "",
      "The screen will ask you to choose which protocol you wish to use.",
      "The screen will pause for 5 seconds, and then the process of sending",
      "you the file will begin.",
      "",
      "Which protocol to use (X)modem, (Y)modem, or (Z)modem:",
  };
  for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(screen.Row(static_cast<int>(r) + 1), rows[r]) << "row " << r + 1;
  ASSERT_TRUE(Answer(door, answer + "\r", chosen));
}

struct Protocol {
  std::string answer, chosen;
  std::vector<std::string> rz;
};

void PrintTo(const Protocol& p, std::ostream* os) { *os << p.answer << "modem"; }

class DownloadTest : public ::testing::TestWithParam<Protocol> {};

// The file rz wrote in the node's received/ is the database.
void ExpectReceived(const DownloadDirectory& dir, const Protocol& p) {
  std::string received;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path + "/received")) {
    EXPECT_EQ(entry.path().filename().string() == "freqhaven.dat" || entry.path().filename() == "LIST.DAT", true)
        << entry.path();
    received = ReadFile(entry.path().string());
  }
  if (p.answer == "X") {
    // XMODEM fills the last block with byte 26.
    ASSERT_EQ(received.size(), (dir.database.size() + 127) / 128 * 128);
    EXPECT_EQ(received.substr(0, dir.database.size()), dir.database);
    EXPECT_EQ(received.substr(dir.database.size()), std::string(received.size() - dir.database.size(), '\x1a'));
  } else {
    EXPECT_EQ(received, dir.database);
  }
}

// At the door's pause after the transfer: Enter leads to the main menu,
// and choice 5 leaves normally.
void ExpectBackAtTheMenuAndLeave(PtyProgram& door) {
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "5\r", kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Returning to:"));
  const ExitStatus exit = door.WaitExit();
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
}

// The door started with `options` in `dir` sends the database by `p` to
// rz whole, is back at its pause (the driver's status no failure), then at
// the main menu (late protocol bytes were not taken as a choice), and
// leaves.
void ExpectWholeDownload(const PtyOptions& options, const DownloadDirectory& dir, const Protocol& p) {
  PtyProgram door(options);
  StartDownload(door, p.answer, p.chosen);
  const int status = ReceiveWithRz(door, p.rz, dir.path + "/received");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectReceived(dir, p);
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000, door.output().rfind(p.chosen)));
  EXPECT_EQ(door.output().find("gave up", door.output().rfind(p.chosen)), std::string::npos);
  ExpectBackAtTheMenuAndLeave(door);
}

TEST_P(DownloadTest, TheCallerReceivesTheDatabaseByteForByte) {
  DownloadDirectory dir;
  ExpectWholeDownload(DoorOn(dir), dir, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    EachProtocol, DownloadTest,
    ::testing::Values(Protocol{"X", " - Xmodem chosen - ", {"rz", "--xmodem", "LIST.DAT"}},
                      Protocol{"Y", " - Ymodem chosen - ", {"rz", "--ymodem"}},
                      Protocol{"Z", " - Zmodem chosen - ", {"rz"}}),
    [](const ::testing::TestParamInfo<Protocol>& info) { return info.param.answer + "modem"; });

// The caller's line is the door's controlling terminal, as sshd, telnetd
// and any host that starts doors with forkpty give it: sz, in a process
// group of its own, works the terminal only while its group has the
// foreground, and every protocol arrives whole.
class DownloadOnTheControllingTerminalTest : public ::testing::TestWithParam<Protocol> {};

TEST_P(DownloadOnTheControllingTerminalTest, TheCallerReceivesTheDatabaseByteForByte) {
  DownloadDirectory dir;
  PtyOptions options = DoorOn(dir, {{"FREQHAVEN_DSZ_STALL_SECONDS", "5"}});
  options.controllingTerminal = true;
  ExpectWholeDownload(options, dir, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    EachProtocol, DownloadOnTheControllingTerminalTest,
    ::testing::Values(Protocol{"X", " - Xmodem chosen - ", {"rz", "--xmodem", "LIST.DAT"}},
                      Protocol{"Y", " - Ymodem chosen - ", {"rz", "--ymodem"}},
                      Protocol{"Z", " - Zmodem chosen - ", {"rz"}}),
    [](const ::testing::TestParamInfo<Protocol>& info) { return info.param.answer + "modem"; });

// With no PATH at all (telnetd -E starts its program so), sz is found on
// the system's default path.
TEST(DownloadWithoutPathTest, SzIsFoundOnTheSystemsDefaultPath) {
  DownloadDirectory dir;
  PtyOptions options = DoorOn(dir);
  options.unsetEnv = {"PATH"};
  ExpectWholeDownload(options, dir, Protocol{"Y", " - Ymodem chosen - ", {"rz", "--ymodem"}});
}

// XMODEM and YMODEM over a line that is poor in two ways.
class DownloadOverAPoorLineTest : public ::testing::TestWithParam<Protocol> {};

// The receiver's last ACK is lost as it exits: sz alone would resend for
// ten minutes. With a stall bound of 2 s the node is free long before the
// guard (a guard against a hang, not a measure).
TEST_P(DownloadOverAPoorLineTest, ALostLastAckFreesTheNode) {
  const Protocol& p = GetParam();
  DownloadDirectory dir;
  PtyProgram door(DoorOn(dir, {{"FREQHAVEN_DSZ_STALL_SECONDS", "2"}}));
  StartDownload(door, p.answer, p.chosen);
  const int status = ReceiveWithRz(door, p.rz, dir.path + "/received", {.loseLastAckOf = p.answer[0]});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectReceived(dir, p);
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 20000, door.output().rfind(p.chosen)));
  ExpectBackAtTheMenuAndLeave(door);
}

// A line so slow that the transfer lasts several stall bounds, each byte
// soon after the last: it is never cut.
TEST_P(DownloadOverAPoorLineTest, ASlowButMovingTransferIsNeverCut) {
  const Protocol& p = GetParam();
  DownloadDirectory dir;
  PtyProgram door(DoorOn(dir, {{"FREQHAVEN_DSZ_STALL_SECONDS", "1.5"}}));
  StartDownload(door, p.answer, p.chosen);
  const int status = ReceiveWithRz(door, p.rz, dir.path + "/received", {.slowChunk = 128});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectReceived(dir, p);
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000, door.output().rfind(p.chosen)));
  ExpectBackAtTheMenuAndLeave(door);
}

INSTANTIATE_TEST_SUITE_P(
    XAndY, DownloadOverAPoorLineTest,
    ::testing::Values(Protocol{"X", " - Xmodem chosen - ", {"rz", "--xmodem", "LIST.DAT"}},
                      Protocol{"Y", " - Ymodem chosen - ", {"rz", "--ymodem"}}),
    [](const ::testing::TestParamInfo<Protocol>& info) { return info.param.answer + "modem"; });

TEST(DownloadWithoutReceiverTest, TheNodeIsFreedAndNothingReachesTheLine) {
  DownloadDirectory dir;
  // sz through a wrapper that leaves a mark, so the test knows it ran.
  dir.Write("sz-wrapper", "#!/bin/sh\n: > sz-started\nexec sz \"$@\"\n");
  std::filesystem::permissions(dir.path + "/sz-wrapper", std::filesystem::perms::owner_all);
  PtyProgram door(DoorOn(dir, {{"FREQHAVEN_DSZ_IDLE_SECONDS", "1"}, {"FREQHAVEN_SZ", dir.path + "/sz-wrapper"}}));
  StartDownload(door, "X", " - Xmodem chosen - ");
  const size_t from = door.output().size();
  // XMODEM's sz alone would wait twelve minutes.
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 15000, from));
  const std::string between = door.output().substr(from, door.output().find(kPressReturn, from) - from);
  // Only the door's own pause prompt: its colour and blanks, no protocol byte.
  EXPECT_EQ(between.find('\x18'), std::string::npos);
  for (char c : between) EXPECT_TRUE(c == '\x1b' || c == '[' || c == ';' || c == 'm' || c == ' ' ||
                                     (c >= '0' && c <= '9') || c == '\r' || c == '\n')
      << static_cast<int>(static_cast<unsigned char>(c));
  EXPECT_TRUE(std::filesystem::exists(dir.path + "/sz-started"));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "5\r", kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Returning to:"));
  EXPECT_TRUE(door.WaitExit().exited);
}

// sz through a script whose children outlive it and hold sz's ends of
// dsz's relay and of its messages, with no receiver: the driver gives up
// after its idle time and the door is back at its pause, or the caller
// hangs up meanwhile and the door ends; either way no process is left.
class DownloadLeftoverTest : public ::testing::TestWithParam<bool> {};

TEST_P(DownloadLeftoverTest, ChildrenOfSzHoldNeitherDszNorTheDoor) {
  const bool hangUp = GetParam();
  DownloadDirectory dir;
  dir.Write("sz-wrapper", "#!/bin/sh\n: > sz-started\nsleep 1000 &\n(sleep 1000 &)\nexec sz \"$@\"\n");
  std::filesystem::permissions(dir.path + "/sz-wrapper", std::filesystem::perms::owner_all);
  PtyProgram door(DoorOn(dir, {{"FREQHAVEN_DSZ_IDLE_SECONDS", "2"}, {"FREQHAVEN_SZ", dir.path + "/sz-wrapper"}}));
  StartDownload(door, "Z", " - Zmodem chosen - ");
  for (int i = 0; i < 1000 && !std::filesystem::exists(dir.path + "/sz-started"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(std::filesystem::exists(dir.path + "/sz-started"));
  // Guards with room to spare: the idle time and a few seconds.
  if (hangUp) {
    door.HangUp();
    const ExitStatus exit = door.WaitExit(2000 + 4000);
    ASSERT_FALSE(exit.timedOut);
    EXPECT_TRUE(exit.exited && exit.code == 3) << exit.code << " " << exit.signal;
    ExpectDownloadLogged(dir, "Zmodem", "stopped \\(carrier lost\\)");
  } else {
    ASSERT_TRUE(door.ReadUntil(kPressReturn, 2000 + 4000, door.output().rfind(" - Zmodem chosen - ")));
    ExpectBackAtTheMenuAndLeave(door);
  }
  std::vector<pid_t> left;
  for (int i = 0; i < 100 && !(left = SessionProcesses(door.pid())).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(left.empty()) << left.size() << " processes left";
  for (pid_t pid : left) kill(pid, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAHangUp, DownloadLeftoverTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "HangUp" : "IdleTime");
                         });

// SIGTERM a little way into a large Zmodem: the door ends, and the
// caller's rz is told (the protocol's cancel) instead of retrying for
// minutes.
TEST(DownloadCancelTest, SigtermMidZmodemStopsTheCallersReceiver) {
  std::string database;
  for (int i = 0; database.size() < (20u << 20); ++i)
    database += "\"" + std::to_string(100 + i % 800) + ".5\",\"REPEATER " + std::to_string(i) + "\"\r\n";
  DownloadDirectory dir(database);
  PtyProgram door(DoorOn(dir));
  StartDownload(door, "Z", " - Zmodem chosen - ");
  const int status = ReceiveWithRz(door, {"rz"}, dir.path + "/received", {.sigtermAfter = 256u << 10});
  EXPECT_NE(status, -1) << "rz still ran a few seconds after the door had gone";
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const ExitStatus exit = door.WaitExit();
  EXPECT_TRUE(exit.exited && exit.code == 3) << exit.code << " " << exit.signal;
  ExpectDownloadLogged(dir, "Zmodem", "stopped \\(carrier lost\\)");
}

// A database of `megabytes`: a Zmodem of tens of them lasts a while.
std::string LargeDatabase(size_t megabytes) {
  std::string database;
  for (int i = 0; database.size() < (megabytes << 20); ++i)
    database += "\"" + std::to_string(100 + i % 800) + ".5\",\"REPEATER " + std::to_string(i) + "\"\r\n";
  return database;
}

// The door with the caller's line, port 2, on a pty of its own and the
// sysop's terminal on standard input and output.
PtyOptions DoorWithSysopOn(const DownloadDirectory& dir) {
  return DoorOptions(dir, {.line = DoorStart::Line::kSecondPty, .port = 2});
}

// The sysop's keys act during a download as anywhere. F8 a little way into
// a large Zmodem: the driver is stopped (its cancel reaches the caller's
// rz while the line is still up), the line dropped, and the door ends with
// the sysop's hang-up status; nothing of the transfer is left.
TEST(DownloadSysopKeyTest, F8MidZmodemEndsTheDownloadAtOnce) {
  DownloadDirectory dir(LargeDatabase(20));
  PtyProgram door(DoorWithSysopOn(dir));
  StartDownload(door, "Z", " - Zmodem chosen - ");
  const int status = ReceiveWithRz(door, {"rz"}, dir.path + "/received", {.sysopKey = "\x1b[19~", .keyAfter = 256u << 10});
  EXPECT_NE(status, -1) << "rz still ran a few seconds after the door had gone";
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // A guard with room: the driver's grace is two seconds.
  const ExitStatus exit = door.WaitExit(4000);
  ASSERT_FALSE(exit.timedOut) << "the door went on with the transfer";
  EXPECT_TRUE(exit.exited && exit.code == 7) << exit.code << " " << exit.signal;
  ExpectDownloadLogged(dir, "Zmodem", "stopped \\(the sysop hung up\\)");
  std::vector<pid_t> left;
  for (int i = 0; i < 100 && !(left = SessionProcesses(door.pid())).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(left.empty()) << left.size() << " processes left";
  for (pid_t pid : left) kill(pid, SIGKILL);
}

// The caller's time running out while the driver waits for a receiver
// ends the download and the session: the log still has its line.
TEST(DownloadSysopKeyTest, TheCallersTimeRunningOutInADownloadLogsIt) {
  DownloadDirectory dir;
  PtyProgram door(DoorOptions(dir, {.line = DoorStart::Line::kStdio,
                                    .port = 2,
                                    .args = {"--standalone", "--caller=ANN LEE"},
                                    .env = {{"FREQHAVEN_STANDALONE_MINUTES", "0.3"},
                                            {"FREQHAVEN_CALLER_CHARSET", "cp437"}}}));
  StartDownload(door, "Z", " - Zmodem chosen - ");
  // 18 seconds from the start; the driver would wait a minute for rz.
  const ExitStatus exit = door.WaitExit(30000);
  ASSERT_FALSE(exit.timedOut);
  EXPECT_TRUE(exit.exited && exit.code == 5) << exit.code << " " << exit.signal;
  ExpectDownloadLogged(dir, "Zmodem", "stopped \\(the time limit\\)");
}

// F9 during a download toggles the snoop at once, while the transfer goes
// on: pressed twice, the snoop (on from the drop file) goes off and comes
// back on; the file still arrives whole.
TEST(DownloadSysopKeyTest, F9DuringADownloadTogglesTheSnoop) {
  DownloadDirectory dir(LargeDatabase(2));
  PtyProgram door(DoorWithSysopOn(dir));
  StartDownload(door, "Z", " - Zmodem chosen - ");
  bool shown = false;
  const int status = ReceiveWithRz(door, {"rz"}, dir.path + "/received",
                                   {.sysopKey = "\x1b[20~\x1b[20~", .keyAfter = 256u << 10, .sysopSees = "SNOOP ON", .shownDuring = &shown});
  EXPECT_TRUE(shown) << "the snoop came back on only after the transfer";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectReceived(dir, Protocol{"Z", " - Zmodem chosen - ", {"rz"}});
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000, door.output().rfind(" - Zmodem chosen - ")));
  ExpectBackAtTheMenuAndLeave(door);
}

// The door on the caller's telnet socket that DOOR32.SYS names: what sz
// sends holds byte 255 and CR NUL, which reach rz whole only when the
// relay doubles 255, the client's telnet is decoded, and a direction the
// client refused binary for carries CR as CR NUL both ways.
struct TelnetClientAgreed {
  const char* name;
  bool doorBinary, callerBinary;
};
class TelnetDownloadTest : public ::testing::TestWithParam<std::tuple<Protocol, TelnetClientAgreed>> {};

TEST_P(TelnetDownloadTest, TheDatabaseArrivesByteForByte) {
  const Protocol& p = std::get<0>(GetParam());
  const TelnetClientAgreed& agreed = std::get<1>(GetParam());
  DownloadDirectory dir(EveryByteDatabase() + std::string("\"462.5625\",\"CR NUL \r\0 and \xff\xff\"\r\n", 31));
  dir.Write("freqhaven.cfg", "Pat\nSysop\nDOOR32\nThe Scanner Shack\ndoor32.sys\nCOM1\n0\n");
  dir.Write("door32.sys", "2\n5\n38400\nShackWare BBS 3.10\n12\nJohn Smith\nJohnny\n50\n45\n1\n3\n");
  PtyProgram door({.path = BuildDir() + "/door/freqhaven",
                   .env = {{"FREQHAVEN_COM1", ""}},
                   .workDir = dir.path,
                   .line = PtyOptions::LineKind::kSocket,
                   .lineFd = 5});
  // The client answers the door's offer as it opens, before any key.
  const std::string offer("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f", 18);
  ASSERT_TRUE(door.ReadUntil(offer));
  door.Write(ClientTelnet(agreed.doorBinary, agreed.callerBinary).Answer(offer));
  StartDownload(door, p.answer, p.chosen);
  const int status = ReceiveWithRz(door, p.rz, dir.path + "/received",
                                   {.telnet = true, .doorBinary = agreed.doorBinary, .callerBinary = agreed.callerBinary});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectReceived(dir, p);
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000, door.output().rfind(p.chosen)));
  ExpectBackAtTheMenuAndLeave(door);
}

// The door on a raw socket (DOOR32.SYS comm type 1): sz works the line
// itself with dsz beside it, and every protocol arrives byte for byte.
class RawSocketDownloadTest : public ::testing::TestWithParam<Protocol> {};

TEST_P(RawSocketDownloadTest, TheDatabaseArrivesByteForByte) {
  const Protocol& p = GetParam();
  DownloadDirectory dir(EveryByteDatabase() + std::string("\"462.5625\",\"CR NUL \r\0 and \xff\xff\"\r\n", 31));
  dir.Write("freqhaven.cfg", "Pat\nSysop\nDOOR32\nThe Scanner Shack\ndoor32.sys\nCOM1\n0\n");
  dir.Write("door32.sys", "1\n5\n38400\nShackWare BBS 3.10\n12\nJohn Smith\nJohnny\n50\n45\n1\n3\n");
  PtyOptions options{.path = BuildDir() + "/door/freqhaven",
                     .env = {{"FREQHAVEN_COM1", ""}},
                     .workDir = dir.path,
                     .line = PtyOptions::LineKind::kSocket,
                     .lineFd = 5};
  PtyProgram door(options);
  StartDownload(door, p.answer, p.chosen);
  const int status = ReceiveWithRz(door, p.rz, dir.path + "/received");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectReceived(dir, p);
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000, door.output().rfind(p.chosen)));
  ExpectBackAtTheMenuAndLeave(door);
}

// YMODEM's closing answer lost as the receiver exits with its file (as
// C-Kermit's external rb often does): the transfer ends at once as sent,
// far inside the stall bound (30 s), whether sz works the terminal itself
// or every byte passes through the relay (a telnet line).
class DownloadBatchEndTest : public ::testing::TestWithParam<bool> {};

TEST_P(DownloadBatchEndTest, ALostClosingAnswerEndsTheTransferAtOnce) {
  const bool telnet = GetParam();
  const Protocol p{"Y", " - Ymodem chosen - ", {"rz", "--ymodem"}};
  DownloadDirectory dir;
  if (telnet) {
    dir.Write("freqhaven.cfg", "Pat\nSysop\nDOOR32\nThe Scanner Shack\ndoor32.sys\nCOM1\n0\n");
    dir.Write("door32.sys", "2\n5\n38400\nShackWare BBS 3.10\n12\nJohn Smith\nJohnny\n50\n45\n1\n3\n");
  }
  PtyProgram door(telnet ? PtyOptions{.path = BuildDir() + "/door/freqhaven",
                                      .env = {{"FREQHAVEN_COM1", ""}},
                                      .workDir = dir.path,
                                      .line = PtyOptions::LineKind::kSocket,
                                      .lineFd = 5}
                         : DoorOn(dir));
  if (telnet) {
    const std::string offer("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03\xff\xfb\x00\xff\xfd\x00\xff\xfd\x1f", 18);
    ASSERT_TRUE(door.ReadUntil(offer));
    door.Write(ClientTelnet(true, true).Answer(offer));
  }
  StartDownload(door, p.answer, p.chosen);
  const int status = ReceiveWithRz(door, p.rz, dir.path + "/received", {.loseLastAckOf = 'Y', .telnet = telnet});
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ExpectReceived(dir, p);
  // A guard far inside the stall bound.
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 5000, door.output().rfind(p.chosen)));
  EXPECT_EQ(door.output().find("gave up", door.output().rfind(p.chosen)), std::string::npos);
  ExpectBackAtTheMenuAndLeave(door);
}

INSTANTIATE_TEST_SUITE_P(BesideAndRelayed, DownloadBatchEndTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "TelnetRelay" : "TerminalBeside");
                         });

// C-Kermit as the caller's program: it runs the door on a pty of its own
// (the door's controlling terminal, as sshd gives it), walks the menus,
// and takes three YMODEM downloads with its external rb, which often exits
// before its answer to the closing header reaches the line. Each time the
// door is back at its pause within a few seconds of the receiver's end,
// not after dsz's stall bound (30 s), and each file is whole.
TEST(DownloadToCKermitTest, EveryYmodemEndsAsTheReceiverEnds) {
  DownloadDirectory dir;
  const PtyOptions door = DoorOn(dir);
  dir.Write("download.ksc",
            "set exit warning off\n"
            "set host /pty " + door.path + "\n"
            "if fail exit 2 {no door}\n"
            "cd received\n"
            "set input echo off\n"
            "set protocol ymodem\n"
            "input 20 {T o   C o n t i n u e}\n"
            "if fail exit 3 {no title}\n"
            "for \\%i 1 3 1 {\n"
            "  output \\13\n"
            "  input 20 {Enter Choice:}\n"
            "  if fail exit 4 {no menu}\n"
            "  output 3\\13\n"
            "  input 20 {(Z)modem:}\n"
            "  if fail exit 5 {no protocol prompt}\n"
            "  output Y\\13\n"
            "  receive\n"
            "  if fail exit 6 {receive failed}\n"
            // The door's pause: its settling time, then the prompt.
            "  input 6 {T o   C o n t i n u e}\n"
            "  if fail exit 7 {the door was not back at once}\n"
            "  rename freqhaven.dat round\\%i.dat\n"
            "}\n"
            "output \\13\n"
            "input 20 {Enter Choice:}\n"
            "output 5\\13\n"
            "input 20 {T o   C o n t i n u e}\n"
            "output \\13\n"
            "input 20 {Returning to:}\n"
            "if fail exit 8 {the door did not end}\n"
            "exit 0\n");
  PtyProgram kermit({.path = "/usr/bin/kermit",
                     .args = {"-Y", "-C", "take " + dir.path + "/download.ksc"},
                     .env = door.env,
                     .workDir = dir.path});
  // Three transfers of a few seconds each and the menus: a guard, not a measure.
  const ExitStatus exit = kermit.WaitExit(80000);
  ASSERT_TRUE(exit.exited) << "C-Kermit (ckermit) did not run or end: " << exit.signal << exit.timedOut;
  EXPECT_EQ(exit.code, 0) << kermit.output().substr(kermit.output().size() > 2000 ? kermit.output().size() - 2000 : 0);
  for (int round = 1; round <= 3; ++round)
    EXPECT_TRUE(ReadFile(dir.path + "/received/round" + std::to_string(round) + ".dat") == dir.database) << round;
}

INSTANTIATE_TEST_SUITE_P(
    EachProtocol, RawSocketDownloadTest,
    ::testing::Values(Protocol{"X", " - Xmodem chosen - ", {"rz", "--xmodem", "LIST.DAT"}},
                      Protocol{"Y", " - Ymodem chosen - ", {"rz", "--ymodem"}},
                      Protocol{"Z", " - Zmodem chosen - ", {"rz"}}),
    [](const ::testing::TestParamInfo<Protocol>& info) { return info.param.answer + "modem"; });

INSTANTIATE_TEST_SUITE_P(
    OverTelnet, TelnetDownloadTest,
    ::testing::Combine(::testing::Values(Protocol{"Y", " - Ymodem chosen - ", {"rz", "--ymodem"}},
                                         Protocol{"Z", " - Zmodem chosen - ", {"rz"}}),
                       ::testing::Values(TelnetClientAgreed{"BinaryBothWays", true, true},
                                         TelnetClientAgreed{"RefusedTheDoorsBinary", false, true},
                                         TelnetClientAgreed{"RefusedItsOwnBinary", true, false})),
    [](const ::testing::TestParamInfo<std::tuple<Protocol, TelnetClientAgreed>>& info) {
      return std::get<0>(info.param).answer + "modem" + std::get<1>(info.param).name;
    });


// With the lists on, a caller takes a CHIRP list of range 2 by Zmodem: the
// file the caller's rz writes is what Debian's CHIRP loads, holding exactly
// that range; the door's private export is gone afterwards, and the
// activity log names the list.
TEST(ListDownloadTest, ACallerTakesAChirpListOfOneRangeByZmodemAndChirpLoadsIt) {
  DownloadDirectory dir("\"146.52\",\"2m calling\"\r\n\"99.5\",\"FM broadcast\"\r\n"
                        "\"121.5\",\"Air guard, \x82mergency\"\r\n \"162.55\" , WX1 hand edited\r\n"
                        "\"462.5625\",\"FRS 1\"\r\n\"100\",\"the lower bound\"\r\n\"200\",\"the upper bound\"\r\n");
  std::filesystem::create_directory(dir.path + "/tmp");
  PtyProgram door(DoorOn(dir, {{"FREQHAVEN_FORMATS", "on"}, {"TMPDIR", dir.path + "/tmp"}}));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "3\r", "(Enter, C, G or S): "));
  ASSERT_TRUE(Answer(door, "c\r", "(1-9, or A for all): "));
  ASSERT_TRUE(Answer(door, "2\r", "(Z)modem: "));
  const std::string& out = door.output();
  const CallerScreen screen = RenderCallerScreen(out.substr(out.rfind("\x1b[2J")));
  EXPECT_EQ(screen.Row(2), "   Your CHIRP list holds 4 frequencies of 100.0000 - 199.9999 MHz.");
  EXPECT_EQ(screen.Row(5), "and then will begin the transfer of the file named FREQHAVEN.CSV.");
  ASSERT_TRUE(Answer(door, "Z\r", " - Zmodem chosen - "));
  const int status = ReceiveWithRz(door, {"rz"}, dir.path + "/received");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(door.ReadUntil(kPressReturn, 10000, door.output().rfind(" - Zmodem chosen - ")));
  ExpectBackAtTheMenuAndLeave(door);

  const std::string received = dir.path + "/received/FREQHAVEN.CSV";
  ASSERT_TRUE(std::filesystem::exists(received));
  const pid_t chirp = Spawn({.argv = {"/usr/bin/python3", std::string(std::getenv("FREQHAVEN_SOURCE_DIR")) +
                                                               "/tests/support/chirp_load.py", received},
                             .workDir = dir.path, .outFile = dir.path + "/chirp.json"});
  ASSERT_EQ(WaitGuarded(chirp, 60000), 0) << "Debian's chirp could not load the list (apt-get install chirp)";
  const std::string loaded = ReadFile(dir.path + "/chirp.json");
  for (const char* memory : {R"({"number": 1, "freq": 146520000, "mode": "FM", "name": "2m calling", "comment": "2m calling"})",
                             R"({"number": 2, "freq": 121500000, "mode": "AM", "name": "Air guard, \u00e9merg", "comment": "Air guard, \u00e9mergency"})",
                             R"({"number": 3, "freq": 162550000, "mode": "FM", "name": "WX1 hand edited", "comment": "WX1 hand edited"})",
                             R"({"number": 4, "freq": 100000000, "mode": "WFM", "name": "the lower bound", "comment": "the lower bound"})"})
    EXPECT_NE(loaded.find(memory), std::string::npos) << memory << "\n" << loaded;
  EXPECT_EQ(loaded.find("\"number\": 5"), std::string::npos) << loaded;
  EXPECT_NE(loaded.find("\"errors\": []"), std::string::npos) << loaded;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path + "/tmp")) << "the private export was left behind";
  EXPECT_NE(ReadFile(dir.File("FREQHAVEN.LOG")).find("download Zmodem FREQHAVEN.CSV chirp 100-200 MHz "), std::string::npos)
      << ReadFile(dir.File("FREQHAVEN.LOG"));
}


// The caller hangs up with the list written and the protocol not yet
// chosen: the door ends as on any hang-up, and its private export goes too.
TEST(ListDownloadTest, AHangUpBeforeTheProtocolLeavesNoExportBehind) {
  DownloadDirectory dir("\"146.52\",\"2m calling\"\r\n");
  std::filesystem::create_directory(dir.path + "/tmp");
  PtyProgram door(DoorOn(dir, {{"FREQHAVEN_FORMATS", "on"}, {"TMPDIR", dir.path + "/tmp"}}));
  ASSERT_TRUE(door.ReadUntil(kPressReturn));
  ASSERT_TRUE(Answer(door, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(door, "3\r", "(Enter, C, G or S): "));
  ASSERT_TRUE(Answer(door, "S\r", "(1-9, or A for all): "));
  ASSERT_TRUE(Answer(door, "A\r", "(Z)modem: "));
  EXPECT_FALSE(std::filesystem::is_empty(dir.path + "/tmp"));
  door.HangUp();
  const ExitStatus exit = door.WaitExit();
  EXPECT_TRUE(exit.exited && exit.code == 3) << exit.code << " " << exit.signal;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path + "/tmp")) << "the private export was left behind";
}

}  // namespace
}  // namespace freqhaven::testing
