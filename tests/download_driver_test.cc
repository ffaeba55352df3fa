// dsz on its own: its command words, and the watchdog that frees a line
// whose receiver never answers but never cuts a transfer under way.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/pty_program.h"
#include "tests/support/spawn.h"
#include "tests/support/test_files.h"

namespace freqhaven::testing {
namespace {

std::string Dsz() { return BuildDir() + "/door/dsz"; }

struct Scratch : ScratchDirectory {
  Scratch() : ScratchDirectory("freqhaven-dsz") { std::filesystem::create_directory(path + "/received"); }
};

// Starts `argv` in `dir` with `fd` as standard input and output and
// standard error appended to `errFile`; extra environment in `env`.
pid_t Start(const std::vector<std::string>& argv, const std::string& dir, int fd, const std::string& errFile,
            std::vector<std::pair<std::string, std::string>> env = {}) {
  return Spawn({.argv = argv, .workDir = dir, .env = std::move(env), .in = fd, .out = fd, .errFile = errFile,
                .appendFiles = true});
}

TEST(DownloadDriverTest, WrongWordsGetTheUsageAndStatusTwo) {
  Scratch dir;
  WriteFile(dir.File("FREQHAVEN.DAT"), "\"1\",\"A\"\r\n");
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"port", "1", "sz"},
      {"port", "1", "sz", "FREQHAVEN.DAT", "extra"},
      {"PORT", "1", "sz", "FREQHAVEN.DAT"},
      {"port", "12", "sz", "FREQHAVEN.DAT"},
      {"port", "x", "sz", "FREQHAVEN.DAT"},
      {"port", "1", "rz", "FREQHAVEN.DAT"},
      {"port", "1", "SZ", "FREQHAVEN.DAT"},
  };
  for (const auto& words : wrong) {
    std::vector<std::string> argv = {Dsz()};
    argv.insert(argv.end(), words.begin(), words.end());
    const std::string err = dir.path + "/stderr";
    std::filesystem::remove(err);
    const int devnull = open("/dev/null", O_RDWR);
    const int status = WaitGuarded(Start(argv, dir.path, devnull, err), 5000);
    close(devnull);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << words.size();
    EXPECT_NE(ReadFile(err).find("usage: dsz port N sx|sb|sz FILE"), std::string::npos);
  }
}

// A relay between dsz's line and rz that holds back each of rz's answers
// for a moment, so that the transfer lasts longer than dsz's watchdog.
TEST(DownloadDriverTest, ATransferUnderWayOutlastsTheWatchdog) {
  Scratch dir;
  std::string data;
  for (int i = 0; i < 600; ++i) data += "\"" + std::to_string(100 + i % 800) + ".125\",\"SLOW LINK " + std::to_string(i) + "\"\r\n";
  WriteFile(dir.File("Freqhaven.Dat"), data);

  int line[2], caller[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller), 0);
  const pid_t dsz = Start({Dsz(), "port", "1", "sx", "FREQHAVEN.DAT"}, dir.path, line[1], dir.path + "/stderr",
                          {{"FREQHAVEN_DSZ_IDLE_SECONDS", "1"}});
  const pid_t rz = Start({"rz", "--xmodem", "OUT.DAT"}, dir.path + "/received", caller[1], "/dev/null");
  close(line[1]);
  close(caller[1]);

  std::atomic<bool> done{false};
  auto pump = [&](int from, int to, int delayUs) {
    ReadChunksUntil(from, done, [&](std::string_view bytes) {
      if (delayUs) usleep(delayUs);
      (void)!write(to, bytes.data(), bytes.size());
    });
  };
  std::thread down(pump, line[0], caller[0], 0);
  std::thread up(pump, caller[0], line[0], 20000);  // 20 ms per answer: about 3 s for 140 blocks

  const int rzStatus = WaitGuarded(rz, 20000);
  const int dszStatus = WaitGuarded(dsz, 5000);
  done = true;
  down.join();
  up.join();
  close(line[0]);
  close(caller[0]);

  EXPECT_TRUE(WIFEXITED(rzStatus) && WEXITSTATUS(rzStatus) == 0) << rzStatus;
  EXPECT_TRUE(WIFEXITED(dszStatus)) << dszStatus;
  EXPECT_EQ(ReadFile(dir.path + "/stderr").find("never answered"), std::string::npos);
  const std::string received = ReadFile(dir.path + "/received/OUT.DAT");
  ASSERT_GE(received.size(), data.size());
  EXPECT_EQ(received.substr(0, data.size()), data);
}

TEST(DownloadDriverTest, SigtermEndsSzAndNothingMoreReachesTheLine) {
  Scratch dir;
  WriteFile(dir.File("FREQHAVEN.DAT"), "\"1\",\"A\"\r\n");
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
  const pid_t dsz = Start({Dsz(), "port", "0", "sx", "FREQHAVEN.DAT"}, dir.path, line[1], dir.path + "/stderr");
  close(line[1]);
  // XMODEM's sz waits silently for the receiver.
  pollfd p{line[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 300), 0);
  kill(dsz, SIGTERM);
  const int status = WaitGuarded(dsz, 5000);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  char buffer[256];
  EXPECT_EQ(read(line[0], buffer, sizeof buffer), 0);  // no cancel bytes, just the end
  close(line[0]);
}

}  // namespace
}  // namespace freqhaven::testing
