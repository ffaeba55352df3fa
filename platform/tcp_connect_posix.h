// Connecting the door to a port the BBS listens on for it.
#pragma once

#include <string>

namespace freqhaven::platform {

// How long the connect may take, over all addresses of the name: a
// listener whose backlog is full drops the door's SYN, and the kernel's own
// retries would hold the node for minutes.
inline constexpr int kConnectTimeoutMs = 5000;

// A connected TCP socket (close-on-exec, blocking) to `host` port `port`,
// trying each address the name has; -1 with `error` set when none answers
// within kConnectTimeoutMs. SIGHUP or SIGTERM meanwhile: CarrierLost.
int ConnectTcp(const std::string& host, const std::string& port, std::string& error);

}  // namespace freqhaven::platform
