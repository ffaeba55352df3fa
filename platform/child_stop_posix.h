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

// Whether `child` has exited, without reaping it: while its zombie stays,
// its process group id cannot be taken by another process.
bool ChildHasExited(pid_t child);

// Whether `child` is stopped (SIGSTOP, or the terminal's SIGTTOU or
// SIGTTIN), without reaping or continuing it.
bool ChildIsStopped(pid_t child);

// Sends `sig` to the process group that `leader` leads (to the leader
// alone should it lead none).
void SignalProcessGroup(pid_t leader, int sig);

// Ends the process group that `leader` (a child of this process) leads:
// SIGTERM to the group unless the leader has already exited, `graceMs` for
// the leader to end, then SIGKILL to whatever of the group is left, so a
// leftover process of the leader's (a shell script's child) holds nothing.
// Reaps the leader and returns its wait status.
int StopProcessGroup(pid_t leader, int graceMs);

}  // namespace freqhaven::platform
