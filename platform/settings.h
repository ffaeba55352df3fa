// The sysop's settings: FREQHAVEN_* environment variables, all read here.
#pragma once

#include <string>

#include "platform/caller_charset.h"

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
  // FREQHAVEN_DSZ_TELNET=1, set by the door for a telnet line: dsz keeps
  // the line's telnet going around sz.
  bool telnet = false;
};

DszSettings ReadDszSettings();

// The value of `text` as a number of idle minutes: 0 when it is not a
// plain positive number; otherwise held to 0.05 to 1440 (a day).
double IdleMinutesValue(const std::string& text);

}  // namespace freqhaven::platform
