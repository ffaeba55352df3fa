/*
 * Formats local time and date from the wall clock, and takes milliseconds from the monotonic
 * clock, which setting the time of day does not move.
 */
#include "platform/clock_posix.h"

#include <time.h>

#include <cstdio>

namespace freqhaven::platform {
namespace {

tm LocalNow() {
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  return t;
}

}  // namespace

long long MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

std::string PosixClock::TimeOfDay() {
  tm t = LocalNow();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string PosixClock::Date() {
  tm t = LocalNow();
  char buf[32];
  // tm_mon counts from 0 and tm_year from 1900: 0 and 100 print as 01 and 2000.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

long long PosixClock::NowMs() { return MonotonicMs(); }

}  // namespace freqhaven::platform
