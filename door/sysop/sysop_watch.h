// The watch the session frame installs: the sysop's keys, the caller's
// time and the idle watch, as the terminal routines call them.
#pragma once

#include "door/door_context.h"

namespace freqhaven {

SessionWatch& SysopWatch();

}  // namespace freqhaven
