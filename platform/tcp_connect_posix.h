// Connecting the door to a port the BBS listens on for it.
#pragma once

#include <string>

namespace freqhaven::platform {

// A connected TCP socket (close-on-exec) to `host` port `port`, trying each
// address the name has; -1 with `error` set when none answers.
int ConnectTcp(const std::string& host, const std::string& port, std::string& error);

}  // namespace freqhaven::platform
