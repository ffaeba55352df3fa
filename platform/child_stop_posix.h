// Ending a child that must not outlive its reason to run: a polite SIGTERM,
// then SIGKILL if it lingers. Used by the door's program runner and by dsz
// for sz.
#pragma once

#include <sys/types.h>

namespace freqhaven::platform {

// Sends `child` SIGTERM, gives it `graceMs` to end, then SIGKILL; reaps it
// either way and returns its wait status. The wait sleeps on the signal
// self-pipe, so the child's end is seen at once.
int StopChildProcess(pid_t child, int graceMs);

}  // namespace freqhaven::platform
