// The BBS of passthru_host.py for one caller, as the tests start it: a
// package that speaks telnet to the caller itself and hands the door one
// end of a raw socket pair, writing the node's DOOR32.SYS first.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

namespace freqhaven::testing {

class PassthruHost {
 public:
  // Runs `launch` (its placeholders %f, %n, %#, %H filled by the host) in
  // `doorDir` for caller `name` on node `nodeNumber`, the drop file in
  // `node`; `env` is added to the door's environment (FREQHAVEN_COM1 is
  // cleared).
  PassthruHost(const std::string& doorDir, const ScratchDirectory& node, int nodeNumber, const std::string& name,
               std::vector<std::string> launch, std::vector<std::pair<std::string, std::string>> env = {});
  // The same with the node's directory given by its path.
  PassthruHost(const std::string& doorDir, const std::string& nodeDir, int nodeNumber, const std::string& name,
               std::vector<std::string> launch, std::vector<std::pair<std::string, std::string>> env = {});
  ~PassthruHost();
  PassthruHost(const PassthruHost&) = delete;
  PassthruHost& operator=(const PassthruHost&) = delete;

  // The port the caller connects to; 0 when the host did not start.
  int port() const { return port_; }
  // The door's exit status as the host saw it; -1 when it had to be killed.
  int Wait(int guardMs = 20000);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace freqhaven::testing
