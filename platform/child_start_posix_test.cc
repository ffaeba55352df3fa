// Starting a child the one way: its streams, environment and process group
// as asked, none of the parent's other descriptors, and a program that
// cannot be run told at once.
#include "platform/child_start_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace freqhaven::platform {
namespace {

// Runs `script` in sh with `start`'s other settings; what it wrote on its
// standard output, and its exit code.
std::pair<std::string, int> RunShell(ChildStart start, const std::string& script) {
  int out[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  start.argv = {"sh", "-c", script};
  start.searchPath = true;
  start.out = out[1];
  std::string error;
  const pid_t pid = StartChild(start, error);
  close(out[1]);
  EXPECT_GT(pid, 0) << error;
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(ChildStartTest, EnvironmentStreamsAndGroupAsAsked) {
  setenv("FREQHAVEN_CHILD_START_GONE", "here", 1);
  ChildStart start;
  start.setEnv = {{"FREQHAVEN_CHILD_START_SET", "a b"}};
  start.unsetEnv = {"FREQHAVEN_CHILD_START_GONE"};
  start.newProcessGroup = true;
  // A descriptor of the parent's that is not close-on-exec stays behind,
  // low or high (a limit on open files may be far above 1024).
  const int leak = open("/dev/null", O_RDONLY);
  int high = fcntl(leak, F_DUPFD, 1500);
  if (high < 0) high = leak;  // a limit of 1024: the low one only
  const auto [text, code] = RunShell(
      start, "echo \"[$FREQHAVEN_CHILD_START_SET][${FREQHAVEN_CHILD_START_GONE-unset}]\"; "
             "[ \"$(ps -o pgid= -p $$ | tr -d ' ')\" = $$ ] && echo leader; "
             "[ -e /proc/$$/fd/" + std::to_string(leak) + " ] || [ -e /proc/$$/fd/" + std::to_string(high) +
                 " ] || echo closed; read x || echo nullin");
  if (high != leak) close(high);
  close(leak);
  unsetenv("FREQHAVEN_CHILD_START_GONE");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, "[a b][unset]\nleader\nclosed\nnullin\n");
}

TEST(ChildStartTest, AProgramThatCannotRunIsToldAtOnce) {
  const struct {
    std::vector<std::string> argv;
    bool searchPath;
  } cases[] = {
      {{"/nonexistent/program"}, false},
      {{"freqhaven-no-such-program"}, true},
      {{"/dev/null"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    ChildStart start;
    start.argv = c.argv;
    start.searchPath = c.searchPath;
    std::string error;
    EXPECT_EQ(StartChild(start, error), -1);
    EXPECT_FALSE(error.empty());
  }
}

TEST(ChildStartTest, FindOnPathSkipsEmptyEntries) {
  const char* saved = getenv("PATH");
  const std::string old = saved ? saved : "";
  setenv("PATH", ":/nonexistent::/bin", 1);
  EXPECT_EQ(FindOnPath("sh"), "/bin/sh");
  setenv("PATH", "::", 1);
  EXPECT_EQ(FindOnPath("sh"), "");
  setenv("PATH", old.c_str(), 1);
}

}  // namespace
}  // namespace freqhaven::platform
