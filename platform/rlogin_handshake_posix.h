// The rlogin client's handshake read from the caller's socket, with a
// bounded wait (the parsing is common/codec/rlogin_handshake.h's).
#pragma once

#include "common/codec/rlogin_handshake.h"

namespace freqhaven::platform {

// A handshake slower than this is broken.
inline constexpr int kRloginHandshakeMs = 10000;

// Reads the client's handshake from `fd` and answers it with one NUL. A
// handshake that is broken, too long or not whole within `timeoutMs`, a
// hang-up, SIGHUP or SIGTERM: the line is shut down and CarrierLost thrown.
RloginHandshake ReadRloginHandshake(int fd, int timeoutMs = kRloginHandshakeMs);

}  // namespace freqhaven::platform
