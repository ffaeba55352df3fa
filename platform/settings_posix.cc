/*
 * Turns environment variables into typed settings, reading them afresh at each call and caching
 * nothing. Every read goes through Setting, which makes an unset variable and an empty one the
 * same, so an empty value takes the default. Bad input goes one of two ways: switches, dsz times
 * and idle minutes quietly fall back or are clamped, while counts, limits, the character set and
 * the socket kind throw a RunError that names the variable. Some defaults depend on whether the
 * session is standalone.
 */
#include "platform/settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "common/ascii_case.h"
#include "common/run_error.h"
#include "platform/journal.h"

namespace freqhaven::platform {
namespace {

std::string Setting(const char* name) {
  const char* v = std::getenv(name);
  // Copied into a string at once, since a later setenv may invalidate what getenv returned.
  return v ? v : "";
}

// Every time setting is brought into its range as it is read, before any
// use converts it (to milliseconds, to an int): a day at most, so that no
// conversion overflows and no wait becomes endless.
constexpr double kMinDszSeconds = 1, kMaxDszSeconds = 86400;
// In minutes: 0.05 is three seconds, and 1440 is the same day as 86400 seconds.
constexpr double kMinIdleMinutes = 0.05, kMaxIdleMinutes = 1440;

// A number of seconds within the range, or `fallback` when `text` is empty
// or its number is not positive.
double SecondsValue(const std::string& text, double fallback) {
  if (text.empty()) return fallback;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Only a missing number is refused here; text after one is ignored, so "30s" gives 30.
  if (end == text.c_str() || !(value > 0)) return fallback;  // NaN too
  // "0.2" is raised to 1; "1e300" and "inf" both come down to 86400.
  return std::clamp(value, kMinDszSeconds, kMaxDszSeconds);
}

// A whole number of seconds from 1 to 3600, `fallback` when `text` is empty;
// any other value is an error of the setting `name`.
int WholeSecondsSetting(const char* name, int fallback) {
  const std::string v = Setting(name);
  if (v.empty()) return fallback;
  // The order matters: with at most four characters, all digits, std::stoi can neither throw nor
  // overflow. "99999999999" is refused by its length alone, "-5" and "1.5" by their characters,
  // "0" and "3601" by the range.
  if (v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1 ||
      std::stoi(v) > 3600)
    throw RunError(kIllegalFunctionCall, std::string(name) + ": not a whole number of seconds from 1 to 3600: " + v);
  return std::stoi(v);
}

// Exact spellings only: "Yes" or "true" counts as off, like an unset variable.
bool IsOn(const std::string& value) { return value == "on" || value == "ON" || value == "1" || value == "yes"; }

}  // namespace

// Stricter than SecondsValue: the whole text must be the number, so "5x" gives 0. Zero means no
// idle limit, while a tiny positive value such as "0.001" is raised to 0.05 rather than becoming
// zero.
double IdleMinutesValue(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(v > 0)) return 0;  // NaN too
  return std::clamp(v, kMinIdleMinutes, kMaxIdleMinutes);
}

DoorSettings ReadDoorSettings() {
  DoorSettings s;
  s.timeLimit = IsOn(Setting("FREQHAVEN_TIME_LIMIT"));
  s.idleMinutes = IdleMinutesValue(Setting("FREQHAVEN_IDLE_MINUTES"));
  s.colourOffer = IsOn(Setting("FREQHAVEN_COLOUR_OFFER"));
  s.formats = IsOn(Setting("FREQHAVEN_FORMATS"));
  return s;
}

std::string PortVariable(int portNumber) {
  const std::string name = "FREQHAVEN_COM" + std::to_string(portNumber);
  return Setting(name.c_str());
}

std::string PortSetting(int portNumber) {
  const std::string v = PortVariable(portNumber);
  // COM ports count from 1 and the ttyS devices from 0: port 1 is /dev/ttyS0 unless its variable
  // names something else.
  return v.empty() ? "/dev/ttyS" + std::to_string(portNumber - 1) : v;
}

CallerCharset CallerCharsetSetting() {
  const std::string v = Setting("FREQHAVEN_CALLER_CHARSET");
  CallerCharset charset;
  if (!ParseCallerCharset(v, charset))
    throw RunError(kDeviceUnavailable, "FREQHAVEN_CALLER_CHARSET: no character set " + v);
  return charset;
}

DszSettings ReadDszSettings() {
  DszSettings s;
  const std::string sz = Setting("FREQHAVEN_SZ");
  if (!sz.empty()) s.sz = sz;
  // The default already in the struct is passed as the fallback, so it survives an empty or
  // unusable value.
  s.idleSeconds = SecondsValue(Setting("FREQHAVEN_DSZ_IDLE_SECONDS"), s.idleSeconds);
  s.stallSeconds = SecondsValue(Setting("FREQHAVEN_DSZ_STALL_SECONDS"), s.stallSeconds);
  const std::string telnet = Setting("FREQHAVEN_DSZ_TELNET");
  if (!telnet.empty() && telnet != "0") {
    // The value may be a saved codec state; when FromState makes nothing of it, any value but "0"
    // still turns telnet on, as already negotiated.
    s.telnet = TelnetCodec::FromState(telnet);
    if (!s.telnet) s.telnet = TelnetCodec::Negotiated();
  }
  return s;
}

Door32Socket Door32SocketSetting() {
  std::string v = Setting("FREQHAVEN_DOOR32_SOCKET");
  // Lowered in place, so any mix of case matches, and the error below shows the lowered text.
  for (char& c : v) c = LowerAscii(c);
  if (v.empty() || v == "auto") return Door32Socket::kAuto;
  if (v == "telnet") return Door32Socket::kTelnet;
  if (v == "raw") return Door32Socket::kRaw;
  throw RunError(kDeviceUnavailable, "FREQHAVEN_DOOR32_SOCKET: not auto, telnet or raw: " + v);
}

ActivityLogSetting ReadActivityLogSetting() {
  ActivityLogSetting log;
  log.path = Setting("FREQHAVEN_LOG");
  // Compared in a lowered copy, because the path itself must keep its case: "OFF" turns the log
  // off, but "/var/Log/x" stays as written.
  std::string word = log.path;
  for (char& c : word) c = LowerAscii(c);
  if (word == "off") {
    log.on = false;
    log.path.clear();
  }
  std::string journal = Setting("FREQHAVEN_LOG_JOURNAL");
  for (char& c : journal) c = LowerAscii(c);
  // An explicit "on" or "off" decides alone; anything else, unset included, leaves it to whether
  // standard error is the journal.
  log.journal = journal == "on" || (journal != "off" && StandardErrorIsJournal(Setting("JOURNAL_STREAM")));
  return log;
}

namespace {

// A whole number of at most 12 digits, or `fallback` when unset or empty.
int64_t WholeNumberSetting(const char* name, int64_t fallback, int64_t least) {
  // `least` binds only what is written, not `fallback`, so a caller can pass -1 as a default that
  // no user can enter. The length is checked before std::stoll, which therefore never overflows.
  const std::string v = Setting(name);
  if (v.empty()) return fallback;
  if (v.size() > 12 || v.find_first_not_of("0123456789") != std::string::npos || std::stoll(v) < least)
    throw RunError(kIllegalFunctionCall, std::string(name) + ": not a whole number from " + std::to_string(least) +
                                             ": " + v);
  return std::stoll(v);
}

}  // namespace

AddLimits ReadAddLimits(bool standalone) {
  constexpr int64_t kMegabyte = 1024 * 1024;
  AddLimits limits;
  limits.mostAdds = WholeNumberSetting("FREQHAVEN_MAX_ADDS", standalone ? 50 : -1, 0);
  const int64_t field = WholeNumberSetting("FREQHAVEN_MAX_FIELD", standalone ? 255 : kMostFieldLength, 1);
  // WholeNumberSetting checks only the lower bound, so the upper one is checked here, before the
  // cast to size_t.
  if (field > static_cast<int64_t>(kMostFieldLength))
    throw RunError(kIllegalFunctionCall, "FREQHAVEN_MAX_FIELD: more than " + std::to_string(kMostFieldLength) +
                                             ": " + std::to_string(field));
  limits.mostFieldLength = static_cast<size_t>(field);
  const int64_t megabytes = WholeNumberSetting("FREQHAVEN_MAX_DATABASE_MB", standalone ? 1024 : -1, 0);
  // The -1 for no limit must not be multiplied. Twelve digits of megabytes come to about 1.05e18
  // bytes, which still fits in int64_t.
  limits.mostDatabaseBytes = megabytes < 0 ? -1 : megabytes * kMegabyte;
  return limits;
}

int NodeCountSetting() {
  const std::string v = Setting("FREQHAVEN_NODES");
  if (v.empty()) return 16;
  // Length and digits first, so that std::stoi sees at most four digits and cannot throw.
  if (v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos || std::stoi(v) < 1 ||
      std::stoi(v) > kMostNodes)
    throw RunError(kIllegalFunctionCall, "FREQHAVEN_NODES: not a whole number from 1 to " +
                                             std::to_string(kMostNodes) + ": " + v);
  return std::stoi(v);
}

double StandaloneMinutesSetting() {
  const std::string v = Setting("FREQHAVEN_STANDALONE_MINUTES");
  if (v.empty()) return 0;
  // The same rule as the idle minutes: a plain positive number of at most a day.
  const double minutes = IdleMinutesValue(v);
  // Only an empty value gives 0; a written "0" or "5x" is an error here, where IdleMinutesValue
  // alone would take it as off.
  if (minutes <= 0) throw RunError(kIllegalFunctionCall, "FREQHAVEN_STANDALONE_MINUTES: not a number of minutes: " + v);
  return minutes;
}

bool CallerCharsetAutoSetting(bool standalone) {
  std::string v = Setting("FREQHAVEN_CALLER_CHARSET");
  for (char& c : v) c = LowerAscii(c);
  // Left empty, detection is on only in a standalone session; a named character set turns it off
  // in both modes.
  return v == "auto" || (v.empty() && standalone);
}

int LoginSecondsSetting() { return WholeSecondsSetting("FREQHAVEN_LOGIN_SECONDS", 60); }

int KeepaliveSecondsSetting() { return WholeSecondsSetting("FREQHAVEN_KEEPALIVE_SECONDS", 60); }

double StandaloneIdleMinutesSetting() {
  const std::string v = Setting("FREQHAVEN_IDLE_MINUTES");
  // Empty must be told from "0" before parsing, as IdleMinutesValue gives 0 for both: empty takes
  // the default, "0" switches the watch off.
  return v.empty() ? kStandaloneIdleMinutes : IdleMinutesValue(v);
}

}  // namespace freqhaven::platform
