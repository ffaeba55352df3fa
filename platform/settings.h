// The sysop's settings: FREQHAVEN_* environment variables, all read here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "common/codec/caller_charset.h"
#include "common/codec/telnet_protocol.h"

namespace freqhaven::platform {

struct DoorSettings {
  // FREQHAVEN_TIME_LIMIT=on: end the session when the caller's minutes
  // from the drop file run out.
  bool timeLimit = false;
  // FREQHAVEN_IDLE_MINUTES=N: end the session when no key came for N
  // minutes while the door waited for one; 0 = never. Fractions are taken
  // (0.5 is half a minute); a value is held to 0.05 (3 s) to 1440 (a day).
  double idleMinutes = 0;
  // FREQHAVEN_COLOUR_OFFER=on: offer colour at start-up to a caller whose
  // BBS setting is plain text.
  bool colourOffer = false;
  // FREQHAVEN_FORMATS=on: the download offers the list as a CHIRP, gqrx or
  // SDR++ file of one range, beside the database file.
  bool formats = false;
};

DoorSettings ReadDoorSettings();

// Where port `portNumber` leads: FREQHAVEN_COM1 or FREQHAVEN_COM2, or the
// default /dev/ttyS0, /dev/ttyS1.
std::string PortSetting(int portNumber);
// The environment's value for port `portNumber`; empty when it is not set.
std::string PortVariable(int portNumber);

// The caller's character set (FREQHAVEN_CALLER_CHARSET, cp437 by default).
// Throws RunError for a value that names no character set.
CallerCharset CallerCharsetSetting();

// The protocol driver's settings: dsz is a program of its own, and reads
// them here too.
struct DszSettings {
  // FREQHAVEN_SZ: the sz program dsz runs; by default sz on PATH.
  std::string sz = "sz";
  // FREQHAVEN_DSZ_IDLE_SECONDS: how long a receiver may stay silent
  // before it first answers. Both times are held to 1 s to a day.
  double idleSeconds = 60;
  // FREQHAVEN_DSZ_STALL_SECONDS: how long a transfer under way may move no
  // byte either way.
  double stallSeconds = 30;
  // FREQHAVEN_DSZ_TELNET, set by the door for a telnet line: dsz keeps
  // the line's telnet going around sz, from the door's codec state
  // (TelnetCodec::State()); `1`, or a value that is no state, counts as
  // every option agreed. Unset, empty or `0`: no telnet.
  std::optional<TelnetCodec> telnet;
};

DszSettings ReadDszSettings();

// The value of `text` as a number of idle minutes: 0 when it is not a
// plain positive number; otherwise held to 0.05 to 1440 (a day).
double IdleMinutesValue(const std::string& text);

// How the door treats a socket that DOOR32.SYS names (comm type 2),
// FREQHAVEN_DOOR32_SOCKET: kTelnet, the door speaks telnet on it (the
// caller's own telnet socket); kRaw, bytes as they are (a BBS that keeps
// the telnet itself and hands its doors a socket of its own); kAuto (the
// default), decided by the package that wrote the drop file.
enum class Door32Socket { kAuto, kTelnet, kRaw };
// Any case; empty is kAuto. Throws RunError for any other value.
Door32Socket Door32SocketSetting();

// The activity log, FREQHAVEN_LOG: a path, or "off" (any case) for none;
// unset or empty, FREQHAVEN.LOG in the door's directory.
// Its copy in the journal, FREQHAVEN_LOG_JOURNAL: "on" or "off" (any
// case); anything else, unset included, is "auto": on when standard error
// is the journal's stream (a systemd service's, JOURNAL_STREAM).
struct ActivityLogSetting {
  bool on = true;
  std::string path;  // empty: the default
  bool journal = false;
};
ActivityLogSetting ReadActivityLogSetting();

// What one session may put into the database: FREQHAVEN_MAX_ADDS (records
// one session may add), FREQHAVEN_MAX_FIELD (characters a typed field may
// hold, 1 to kMostFieldLength) and FREQHAVEN_MAX_DATABASE_MB (megabytes of
// 1048576 bytes an add may not take the database past). Each a whole
// number of at most 12 digits; unset or empty, the defaults: no limits with
// a BBS, and for a session without one (`standalone`), open to anyone, 50
// adds, 255 characters and 1024 MB. Throws RunError (5) for another value.
inline constexpr size_t kMostFieldLength = 128 * 1024;
struct AddLimits {
  int64_t mostAdds = -1;       // below 0: no limit
  size_t mostFieldLength = kMostFieldLength;
  int64_t mostDatabaseBytes = -1;  // below 0: no ceiling
};
AddLimits ReadAddLimits(bool standalone);

// How many nodes --node=auto chooses from, FREQHAVEN_NODES: a whole number
// from 1 to kMostNodes, 16 when unset or empty. Throws RunError for any
// other value.
inline constexpr int kMostNodes = 9999;
int NodeCountSetting();

// The minutes a session without a drop file (--standalone) has,
// FREQHAVEN_STANDALONE_MINUTES: 0, no limit, when unset or empty. Throws
// RunError for a value that is not a positive number of at most 1440.
double StandaloneMinutesSetting();

// Whether the door finds the caller's character set by asking the
// terminal: FREQHAVEN_CALLER_CHARSET=auto (any case), or not set at all in
// a session without a BBS (`standalone`).
bool CallerCharsetAutoSetting(bool standalone);

// The seconds a --standalone caller has from the connection to a name given
// and the title screen shown, FREQHAVEN_LOGIN_SECONDS: 60 when unset or
// empty. Throws RunError for a value that is not a whole number from 1 to
// 3600.
int LoginSecondsSetting();

// The idle minutes of a --standalone session: FREQHAVEN_IDLE_MINUTES as
// ReadDoorSettings takes it, or 5 when it is unset or empty (0 turns the
// watch off there too).
inline constexpr double kStandaloneIdleMinutes = 5;
double StandaloneIdleMinutesSetting();

// How long a TCP line may stay silent before the kernel asks whether the
// caller is still there, and how long output may go unacknowledged,
// FREQHAVEN_KEEPALIVE_SECONDS: 60 when unset or empty; probes follow every
// tenth of a minute at most, six of them. Throws RunError for a value that
// is not a whole number from 1 to 3600.
int KeepaliveSecondsSetting();

}  // namespace freqhaven::platform
