#!/usr/bin/env bash
# A local workstation session of the door in this terminal, as a sysop
# would start it from the console: builds first when needed, then runs
# freqhaven in a scratch copy of examples/ with its own freqhaven.cfg
# (port COM0) and a DORINFO1.DEF of the sysop with colour on.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

bash "$root/scripts/install_deps.sh"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target freqhaven dsz >/dev/null

scratch="$(mktemp -d "${TMPDIR:-/tmp}/freqhaven-local-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
if [ -d "$root/examples" ]; then
  cp -R "$root/examples/." "$scratch/"
fi
cd "$scratch"

# The database, whatever the case of its name; a small one when examples/
# has none.
if [ -z "$(find . -maxdepth 1 -iname FREQHAVEN.DAT -print -quit)" ]; then
  printf '"46.52","LOCAL FIRE DEPARTMENT"\r\n"146.52","2M CALLING"\r\n"154.28","FIRE MUTUAL AID"\r\n"162.55","NOAA WEATHER"\r\n"460.025","CITY PUBLIC WORKS"\r\n' >FREQHAVEN.DAT
fi

sysop_first="${FREQHAVEN_SYSOP_FIRST:-Pat}"
sysop_last="${FREQHAVEN_SYSOP_LAST:-Operator}"
printf '%s\n%s\nQBBS\nThe Scanner Shack BBS\nDORINFO1.DEF\nCOM0\n0\n(555) 010-0199\n' \
  "$sysop_first" "$sysop_last" >freqhaven.cfg
# Line 4 COM0: a local session; line 10 graphics 1: ANSI colour.
printf '%s\r\n' "THE SCANNER SHACK BBS" "${sysop_first^^}" "${sysop_last^^}" COM0 \
  "0 BAUD,N,8,1" " 0" "${sysop_first^^}" "${sysop_last^^}" "THE CONSOLE" 1 " 60" " 60" >DORINFO1.DEF

status=0
"$build/door/freqhaven" || status=$?
exit "$status"
