// A TCP listener on 127.0.0.1 at a port the system picks, handing its
// first caller to a program the way inetd's "nowait" entries do, for the
// tests that put real telnet clients and hosts in front of the door.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace freqhaven::testing {

struct OneCallOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // Where the accepted socket goes in the program: 0 means standard input,
  // output and error (as inetd does); any other number leaves 0, 1 and 2
  // on /dev/null and the socket there (as a BBS leaves a door its socket).
  int socketFd = 0;
  std::vector<std::pair<std::string, std::string>> env{};  // added or replaced
  std::string workDir{};
  std::string stderrFile{};  // socketFd other than 0: stderr appended here
};

class OneCallServer {
 public:
  explicit OneCallServer(OneCallOptions options);
  ~OneCallServer();  // kills and reaps the program if it still runs
  OneCallServer(const OneCallServer&) = delete;
  OneCallServer& operator=(const OneCallServer&) = delete;

  int port() const { return port_; }
  // Waits for the program (as a guard against a hang); its exit code, or
  // -1 when it had to be killed or died of a signal.
  int WaitExit(int timeoutMs = 10000);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool reaped_ = false;
};

}  // namespace freqhaven::testing
