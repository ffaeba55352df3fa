// The door behind Debian's telnet host and client, as a sysop sets it up
// without a BBS: telnetd runs a node script with the caller on a
// pseudo-terminal (the door's standard input and output), and the caller
// uses Debian's telnet in its default mode.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/caller_screen.h"
#include "tests/support/door_node.h"
#include "tests/support/one_call_server.h"
#include "tests/support/pty_program.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

// The erase key the caller's terminal sends (DEL, as xterm and tmux do).
constexpr char kEraseKey = 127;

std::string Fixture(const std::string& name) { return ReadFile(SourceDir() + "/door/startup/testdata/" + name); }

// The screen the caller has now: everything since the last clear.
CallerScreen LastScreen(const std::string& out) {
  const size_t clear = out.rfind("\x1b[2J");
  return RenderCallerScreen(clear == std::string::npos ? out : out.substr(clear + 4));
}

// A node directory for the drop file `dropName`, and the script a host
// runs for each caller: `settings` are shell assignments for the door.
// The script leaves the environment it was given in env.txt.
struct TelnetNode : NodeDirectory {
  TelnetNode(const std::string& keyword, const std::string& dropName, const std::string& dropBytes,
             const std::string& settings,
             const std::string& database = RecordLine("146.5200", "Calling") + RecordLine("462.5625", "FRS 1"))
      : NodeDirectory(database, {.configured = false, .remoteCaller = false}) {
    WriteFile(File("freqhaven.cfg"), "Ann\nJones\n" + keyword + "\nThe Haven\n" + dropName + "\nCOM1\n0\n555-0100\n");
    WriteFile(File(dropName), dropBytes);
    // telnetd drops the last screen when the script ends the moment the
    // door has given the pty its settings back: the script waits a little.
    WriteFile(File("node.sh"), "#!/bin/sh\ncd '" + path + "' || exit 1\nenv >env.txt\nenv " + settings + " '" + BuildDir() +
                                   "/door/freqhaven' 2>>'" + path + "/stderr.txt'\nsleep 1\n");
    chmod(File("node.sh").c_str(), 0755);
  }
};

// Debian's telnet to the local port, on a terminal of its own.
PtyProgram TelnetClient(int port) {
  return PtyProgram({.path = "/usr/bin/telnet", .args = {"127.0.0.1", std::to_string(port)}});
}

// Title screen, main menu, a choice corrected with the erase key, the
// thanks screen and back to the host; the client ends with the call.
void WholeSession(PtyProgram& caller, const std::string& first) {
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000));
  EXPECT_EQ(LastScreen(caller.output()).Row(20), std::string(36, ' ') + "555-0100");
  size_t from = caller.output().size();
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Enter Choice:  ", 5000, from));
  EXPECT_EQ(LastScreen(caller.output()).Row(2), "                            Frequencies online:  2");
  from = caller.output().size();
  caller.Write("9");
  ASSERT_TRUE(caller.ReadUntil("9", 5000, from));
  from = caller.output().size();
  caller.Write(std::string(1, kEraseKey));
  ASSERT_TRUE(caller.ReadUntil("\b \b", 5000, from));
  from = caller.output().size();
  caller.Write("5");
  ASSERT_TRUE(caller.ReadUntil("5", 5000, from));
  from = caller.output().size();
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Thanks " + first + " for using Freqhaven v1.00", 5000, from));
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 5000, from));
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Returning to:   The Haven", 5000, from));
  ASSERT_TRUE(caller.ReadUntil("Connection closed by foreign host.", 10000, from));
  const ExitStatus st = caller.WaitExit(10000);
  EXPECT_TRUE(st.exited) << "telnet did not end with the call";
}

// telnetd speaks telnet for the door and hands it a pseudo-terminal: the
// stdio line, named by the variable or by DOOR32.SYS comm type 0.
TEST(TelnetHostingTest, TelnetdRunsTheDoorFromANodeScript) {
  std::string door32 = Fixture("door32.sys");
  door32.replace(0, door32.find('\n', 2), "0\n-1");
  std::string doorSys;
  for (char c : Fixture("DOOR.SYS"))
    if (c != '\r') doorSys += c;
  struct Case {
    const char* keyword;
    const char* dropName;
    std::string bytes;
    const char* settings;
    const char* first;
  } cases[] = {
      {"DOORSYS", "door.sys", doorSys, "FREQHAVEN_COM1=stdio", "John"},
      {"DOOR32", "door32.sys", door32, "-u FREQHAVEN_COM1", "Mary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    TelnetNode node(c.keyword, c.dropName, c.bytes, c.settings);
    OneCallServer host({.argv = {"/usr/sbin/telnetd", "-h", "-E", node.File("node.sh")}});
    PtyProgram caller = TelnetClient(host.port());
    WholeSession(caller, c.first);
    EXPECT_EQ(host.WaitExit(), 0);
    EXPECT_EQ(ReadFile(node.File("stderr.txt")), "");
  }
}

// A BBS that leaves the door its caller's telnet socket (DOOR32.SYS comm
// type 2, handle 5): the door speaks telnet itself, and Debian's telnet in
// its default mode goes to character mode on the door's offer.
TEST(TelnetHostingTest, TheDoorSpeaksTelnetOnTheSocketDoor32SysNames) {
  TelnetNode node("DOOR32", "door32.sys", Fixture("door32.sys"), "");
  OneCallServer bbs({.argv = {BuildDir() + "/door/freqhaven"},
                     .socketFd = 5,
                     .env = {{"FREQHAVEN_COM1", ""}},
                     .workDir = node.path,
                     .stderrFile = node.File("stderr.txt")});
  PtyProgram caller = TelnetClient(bbs.port());
  WholeSession(caller, "Mary");
  EXPECT_EQ(bbs.WaitExit(), 0);
  EXPECT_EQ(ReadFile(node.File("stderr.txt")), "");
  // No telnet command reached the caller's screen as text.
  EXPECT_EQ(caller.output().find('\xff'), std::string::npos);
}

// The caller's rz behind Debian's telnet, as a caller starts it on the
// terminal telnet runs on: rz's bytes are typed into telnet, telnet's
// output is rz's input (through a socket pair, so that rz's own terminal
// settings touch nothing), until rz has exited; its wait status, or -1
// when it had to be killed at the guard.
int ReceiveBehindTelnet(PtyProgram& caller, const std::vector<std::string>& argv, const std::string& dir) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  const pid_t rz = Spawn({.argv = argv, .workDir = dir, .in = pair[1], .out = pair[1]});
  close(pair[1]);
  std::atomic<bool> done{false};
  std::thread typed([&] { ReadChunksUntil(pair[0], done, [&](std::string_view bytes) { caller.Write(bytes); }); });
  size_t relayed = caller.output().size();
  int status = -1;
  caller.ReadUntil(
      [&](const std::string& out) {
        // rz may have gone (a corrupted transfer ends it): no SIGPIPE then.
        (void)!send(pair[0], out.data() + relayed, out.size() - relayed, MSG_NOSIGNAL);
        relayed = out.size();
        return waitpid(rz, &status, WNOHANG) == rz;
      },
      30000);
  if (status == -1) {
    kill(rz, SIGKILL);
    waitpid(rz, &status, 0);
    status = -1;
  }
  done = true;
  typed.join();
  close(pair[0]);
  return status;
}

struct Download {
  std::string answer, chosen, logged;
  std::vector<std::string> rz;
};

void PrintTo(const Download& d, std::ostream* os) { *os << d.logged; }

class TelnetHostingDownloadTest : public ::testing::TestWithParam<Download> {};

// The node script under telnetd -E, which starts it with no PATH: the
// door, with its line the pseudo-terminal telnetd made its controlling
// terminal, sends a database holding every high byte, 255 and CR NUL to
// the real rz behind Debian's telnet in its default mode, byte for byte
// (Xmodem's last block filled with byte 26), and logs it sent.
TEST_P(TelnetHostingDownloadTest, TelnetdNodeScriptWithNoPathSendsTheDatabaseByteForByte) {
  const Download& d = GetParam();
  std::string database;
  for (int i = 0; i < 200; ++i)
    database += RecordLine(std::to_string(100 + i) + ".5", "CH " + std::to_string(i) + " " +
                                                             std::string(1, static_cast<char>(128 + i % 128)));
  database += std::string("\"462.5625\",\"CR NUL \r\0 and \xff\xff\"\r\n", 31);
  std::string doorSys;
  for (char c : Fixture("DOOR.SYS"))
    if (c != '\r') doorSys += c;
  TelnetNode node("DOORSYS", "door.sys", doorSys, "FREQHAVEN_COM1=stdio", database);
  std::filesystem::create_directory(node.File("received"));
  OneCallServer host({.argv = {"/usr/sbin/telnetd", "-h", "-E", node.File("node.sh")}});
  PtyProgram caller = TelnetClient(host.port());
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000));
  EXPECT_EQ(ReadFile(node.File("env.txt")).find("PATH="), std::string::npos) << ReadFile(node.File("env.txt"));
  ASSERT_TRUE(Answer(caller, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(caller, "3\r", "(Z)modem: "));
  ASSERT_TRUE(Answer(caller, d.answer + "\r", d.chosen));
  const int status = ReceiveBehindTelnet(caller, d.rz, node.File("received"));
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string received;
  for (const auto& entry : std::filesystem::directory_iterator(node.File("received")))
    received = ReadFile(entry.path().string());
  std::string expected = database;
  if (d.answer == "X") expected.resize((database.size() + 127) / 128 * 128, '\x1a');
  EXPECT_TRUE(received == expected) << received.size() << " of " << expected.size() << " bytes";
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000, caller.output().rfind(d.chosen)));
  ASSERT_TRUE(Answer(caller, "\r", "Enter Choice:  "));
  ASSERT_TRUE(Answer(caller, "5\r", kPressReturn));
  ASSERT_TRUE(Answer(caller, "\r", "Returning to:   The Haven"));
  ASSERT_TRUE(caller.ReadUntil("Connection closed by foreign host.", 10000));
  EXPECT_TRUE(caller.WaitExit(10000).exited) << "telnet did not end with the call";
  EXPECT_EQ(host.WaitExit(), 0);
  EXPECT_EQ(ReadFile(node.File("stderr.txt")), "");
  const std::string log = ReadFile(node.File("FREQHAVEN.LOG"));
  EXPECT_NE(log.find(" download " + d.logged + " FREQHAVEN.DAT " + std::to_string(database.size()) +
                     " bytes dsz status 0\n"),
            std::string::npos)
      << log;
}

INSTANTIATE_TEST_SUITE_P(EachProtocol, TelnetHostingDownloadTest,
                         ::testing::Values(Download{"X", " - Xmodem chosen - ", "Xmodem", {"rz", "--xmodem", "LIST.DAT"}},
                                           Download{"Y", " - Ymodem chosen - ", "Ymodem", {"rz", "--ymodem"}},
                                           Download{"Z", " - Zmodem chosen - ", "Zmodem", {"rz"}}),
                         [](const ::testing::TestParamInfo<Download>& info) { return info.param.logged; });

}  // namespace
}  // namespace freqhaven::testing
