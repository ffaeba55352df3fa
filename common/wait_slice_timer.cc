#include "common/wait_slice_timer.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace freqhaven {
namespace {

void Interrupt(int) {}

}  // namespace

WaitSliceTimer::WaitSliceTimer() {
  struct sigevent event {};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
  struct sigaction action {};
  action.sa_handler = Interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the blocked call returns EINTR
  if (::sigaction(SIGALRM, &action, &savedAction_) != 0) {
    ::timer_delete(timer_);
    return;
  }
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarm, &savedMask_);
  usable_ = true;
}

WaitSliceTimer::~WaitSliceTimer() {
  if (!usable_) return;
  // Deleting the timer drops a signal of it still pending, so the old
  // handler (by default: end the program) never sees one.
  ::timer_delete(timer_);
  ::pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
  ::sigaction(SIGALRM, &savedAction_, nullptr);
}

void WaitSliceTimer::Arm(int ms) {
  if (ms < 1) ms = 1;
  struct itimerspec every {};
  every.it_value.tv_sec = ms / 1000;
  every.it_value.tv_nsec = (ms % 1000) * 1000000L;
  every.it_interval = every.it_value;
  ::timer_settime(timer_, 0, &every, nullptr);
}

void WaitSliceTimer::Disarm() {
  const struct itimerspec off {};
  ::timer_settime(timer_, 0, &off, nullptr);
}

}  // namespace freqhaven
