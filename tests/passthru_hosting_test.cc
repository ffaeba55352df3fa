// The door behind a BBS that hands its socket doors a passthru socket (as
// Synchronet does): the BBS speaks telnet to the caller and gives the door
// one end of a loopback socket pair, raw both ways. The door must send no
// negotiation there and double nothing; Debian's telnet and PuTTY's plink
// are the callers, and the real rz receives the downloads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/caller_screen.h"
#include "tests/support/door_node.h"
#include "tests/support/output_checks.h"
#include "tests/support/passthru_host.h"
#include "tests/support/pty_program.h"
#include "tests/support/socket_caller.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

// What the door says it will do first on a telnet line: WILL ECHO, which
// the host's doubling turns into 255 255 251 1.
const std::string kDoorsOfferShown = "\xff\xfb\x01";

// The door's directory, shared by every node.
struct DoorDirectory : NodeDirectory {
  explicit DoorDirectory(const std::string& database)
      : NodeDirectory(database, {.configured = false, .remoteCaller = false}) {
    WriteFile(File("freqhaven.cfg"), "Ann\nJones\nPCB12\nThe Haven\nPCBOARD.SYS\nCOM1\n0\n555-0100\n");
  }
};

std::vector<std::string> SocketDoorLaunch() { return {BuildDir() + "/door/freqhaven", "--dropfile=%f", "--node=%#"}; }

struct Client {
  const char* name;
  const char* path;
  std::vector<std::string> (*args)(const std::string& port);
};

void PrintTo(const Client& c, std::ostream* os) { *os << c.name; }

PtyProgram StartClient(const Client& client, int port) {
  return PtyProgram({.path = client.path, .args = client.args(std::to_string(port))});
}

class PassthruCallerTest : public ::testing::TestWithParam<Client> {};

// Title screen, main menu, the thanks screen and back to the BBS, with not
// one byte of the door's own telnet on the caller's screen.
TEST_P(PassthruCallerTest, AWholeSessionShowsNoneOfTheDoorsTelnet) {
  DoorDirectory door(RecordLine("146.5200", "Calling") + RecordLine("462.5625", "FRS \xff"));
  ScratchDirectory node("freqhaven-temp-node");
  PassthruHost host(door.path, node, 2, "Mary Lee", SocketDoorLaunch());
  ASSERT_GT(host.port(), 0) << ReadFile(node.File("host-stderr.txt"));
  PtyProgram caller = StartClient(GetParam(), host.port());
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000));
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Enter Choice:  ", 5000, caller.output().rfind(kPressReturn)));
  const std::string& out = caller.output();
  EXPECT_EQ(RenderCallerScreen(out.substr(out.rfind("\x1b[2J"))).Row(2),
            "                            Frequencies online:  2");
  size_t from = out.size();
  caller.Write("5");
  ASSERT_TRUE(caller.ReadUntil("5", 5000, from));
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Thanks Mary for using Freqhaven v1.00", 5000, from));
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 5000, from));
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Returning to:   The Haven", 5000, from));
  EXPECT_EQ(host.Wait(), 0);
  EXPECT_TRUE(caller.WaitExit(10000).exited) << GetParam().name << " did not end with the call";
  EXPECT_TRUE(LacksText(caller.output(), "\xff", 2000));
  EXPECT_EQ(ReadFile(node.File("door-stderr.txt")), "");
  // The node's line in the shared log: a raw socket.
  EXPECT_NE(ReadFile(door.File("FREQHAVEN.LOG")).find(" node 2 Mary Lee enter DOOR32.SYS line fd:"), std::string::npos)
      << ReadFile(door.File("FREQHAVEN.LOG"));
}

// Told to speak telnet there, the door's offer reaches the caller's screen
// as junk: the check above would fail.
TEST_P(PassthruCallerTest, TheDoorsOwnTelnetWouldShowAsJunk) {
  DoorDirectory door(RecordLine("146.5200", "Calling"));
  ScratchDirectory node("freqhaven-temp-node");
  PassthruHost host(door.path, node, 2, "Mary Lee", SocketDoorLaunch(), {{"FREQHAVEN_DOOR32_SOCKET", "telnet"}});
  ASSERT_GT(host.port(), 0);
  PtyProgram caller = StartClient(GetParam(), host.port());
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000));
  EXPECT_TRUE(HoldsText(caller.output(), kDoorsOfferShown, 2000));
}

INSTANTIATE_TEST_SUITE_P(EachClient, PassthruCallerTest,
                         ::testing::Values(Client{"telnet", "/usr/bin/telnet",
                                                  [](const std::string& port) {
                                                    return std::vector<std::string>{"127.0.0.1", port};
                                                  }},
                                           Client{"plink", "/usr/bin/plink",
                                                  [](const std::string& port) {
                                                    return std::vector<std::string>{"-telnet", "-batch", "-P", port,
                                                                                    "127.0.0.1"};
                                                  }}),
                         [](const ::testing::TestParamInfo<Client>& info) { return std::string(info.param.name); });

struct Download {
  std::string answer, chosen;
  std::vector<std::string> rz;
  std::string socketSetting;  // FREQHAVEN_DOOR32_SOCKET
};

void PrintTo(const Download& d, std::ostream* os) { *os << d.answer << "modem " << d.socketSetting; }

class PassthruDownloadTest : public ::testing::TestWithParam<Download> {};

// A database holding 255 and CR NUL: byte for byte at rz behind the
// caller's telnet client on the raw socket; corrupt when the door doubles
// 255 itself on the BBS's own socket.
TEST_P(PassthruDownloadTest, TheDatabaseArrivesByteForByteOnlyOnARawSocket) {
  const Download& d = GetParam();
  std::string database;
  for (int i = 0; i < 200; ++i)
    database += RecordLine(std::to_string(100 + i) + ".5", "CH " + std::to_string(i) + " " + std::string(1, static_cast<char>(128 + i % 128)));
  database += std::string("\"462.5625\",\"CR NUL \r\0 and \xff\xff\"\r\n", 31);
  DoorDirectory door(database);
  ScratchDirectory node("freqhaven-temp-node");
  std::filesystem::create_directory(node.File("received"));
  std::vector<std::pair<std::string, std::string>> env;
  if (!d.socketSetting.empty()) env.emplace_back("FREQHAVEN_DOOR32_SOCKET", d.socketSetting);
  PassthruHost host(door.path, node, 1, "John Smith", SocketDoorLaunch(), env);
  ASSERT_GT(host.port(), 0);
  SocketCaller caller = SocketCaller::Connect(host.port(), /*telnet=*/true);
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000));
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Enter Choice:  ", 5000, caller.output().rfind(kPressReturn)));
  caller.Write("3\r");
  ASSERT_TRUE(caller.ReadUntil("(Z)modem: "));
  caller.Write(d.answer + "\r");
  ASSERT_TRUE(caller.ReadUntil(d.chosen));
  const int status = caller.ReceiveWithRz(d.rz, node.File("received"), 30000);
  std::string received;
  for (const auto& entry : std::filesystem::directory_iterator(node.File("received")))
    received = ReadFile(entry.path().string());
  const bool whole = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 && received == database;
  if (d.socketSetting == "telnet") {
    EXPECT_FALSE(whole) << "the doubled 255s and the door's telnet went unnoticed";
    caller.Close();
    host.Wait();
    return;
  }
  EXPECT_TRUE(whole) << "rz status " << status << ", " << received.size() << " of " << database.size() << " bytes";
  ASSERT_TRUE(caller.ReadUntil(kPressReturn, 10000, caller.output().rfind(d.chosen)));
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Enter Choice:  ", 5000, caller.output().size()));
  caller.Write("5\r");
  ASSERT_TRUE(caller.ReadUntil("Thanks John"));
  caller.Write("\r");
  ASSERT_TRUE(caller.ReadUntil("Returning to:"));
  EXPECT_TRUE(caller.WaitClosed());
  EXPECT_EQ(host.Wait(), 0);
  EXPECT_NE(ReadFile(door.File("FREQHAVEN.LOG")).find(" download " + std::string(d.answer == "Z" ? "Zmodem" : "Ymodem") +
                                                      " FREQHAVEN.DAT " + std::to_string(database.size()) +
                                                      " bytes dsz status 0\n"),
            std::string::npos)
      << ReadFile(door.File("FREQHAVEN.LOG"));
}

INSTANTIATE_TEST_SUITE_P(
    YAndZ, PassthruDownloadTest,
    ::testing::Values(Download{"Y", " - Ymodem chosen - ", {"rz", "--ymodem"}, ""},
                      Download{"Z", " - Zmodem chosen - ", {"rz"}, ""},
                      Download{"Y", " - Ymodem chosen - ", {"rz", "--ymodem"}, "telnet"},
                      Download{"Z", " - Zmodem chosen - ", {"rz"}, "telnet"}),
    [](const ::testing::TestParamInfo<Download>& info) {
      return info.param.answer + "modem" + (info.param.socketSetting.empty() ? "" : "_" + info.param.socketSetting);
    });

}  // namespace
}  // namespace freqhaven::testing
