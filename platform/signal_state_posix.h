// Process-wide signal state (signals are process-wide by nature): SIGHUP
// and SIGTERM mean the caller is gone; SIGCHLD only wakes a waiting
// program runner. A self-pipe turns every one of them into a readable
// descriptor that poll() can wait on.
#pragma once

namespace freqhaven::platform {

// Installs the handlers (once) and ignores SIGPIPE and SIGXFSZ.
void InstallSignalHandling();
// True once SIGHUP or SIGTERM arrived.
bool HangupSignalled();
// The self-pipe's read end to poll, or -1 before InstallSignalHandling().
int SignalWakeFd();
// True for either end of the self-pipe: the door's own descriptors, never
// a caller's line.
bool IsSignalPipe(int fd);
// Empties the self-pipe after a wake-up.
void DrainSignalWake();
// Throws CarrierLost when SIGHUP or SIGTERM arrived.
void ThrowIfHangupSignalled();

}  // namespace freqhaven::platform
