/*
 * Starts the Python host script through Spawn and learns its port from a file in the node's
 * directory, which the constructor polls. Wait and the destructor both end the host through
 * WaitGuarded, and pid_ tells them whether it still has to be reaped.
 */
#include "tests/support/passthru_host.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/pty_program.h"
#include "tests/support/spawn.h"

namespace freqhaven::testing {

PassthruHost::PassthruHost(const std::string& doorDir, const ScratchDirectory& node, int nodeNumber,
                           const std::string& name, std::vector<std::string> launch,
                           std::vector<std::pair<std::string, std::string>> env)
    : PassthruHost(doorDir, node.path, nodeNumber, name, std::move(launch), std::move(env)) {}

PassthruHost::PassthruHost(const std::string& doorDir, const std::string& nodeDir, int nodeNumber,
                           const std::string& name, std::vector<std::string> launch,
                           std::vector<std::pair<std::string, std::string>> env) {
  const std::string portFile = nodeDir + "/port";
  std::vector<std::string> argv = {"/usr/bin/python3", SourceDir() + "/tests/support/passthru_host.py", portFile,
                                   doorDir, nodeDir, std::to_string(nodeNumber), name, "--"};
  argv.insert(argv.end(), launch.begin(), launch.end());
  // Spawn drops an inherited variable that is named here, so the test's own value does not reach
  // the host.
  env.emplace_back("FREQHAVEN_COM1", "");
  pid_ = Spawn({.argv = argv, .env = env, .errFile = nodeDir + "/host-stderr.txt"});
  // Up to 500 tries 10 ms apart give the host about five seconds; after that port_ stays 0.
  for (int i = 0; i < 500 && port_ == 0; ++i) {
    port_ = std::atoi(ReadFile(portFile).c_str());
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

PassthruHost::~PassthruHost() {
  if (pid_ > 0) WaitGuarded(pid_, 100);
}

int PassthruHost::Wait(int guardMs) {
  const int status = WaitGuarded(pid_, guardMs);
  // Forgetting the pid keeps the destructor from waiting for, or killing, a number the system may
  // have given to another process.
  pid_ = -1;
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace freqhaven::testing
