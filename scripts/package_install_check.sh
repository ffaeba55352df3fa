#!/usr/bin/env bash
# Builds the Debian package the way the README says, installs it with apt,
# checks that the installed programs answer from the system's paths without
# the source tree, and removes it again; lintian and systemd-analyze judge
# the package and its units, and the units run under systemd in a container
# (packaging/hardened_run.sh). Needs root (CI runs as root).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && rm -f freqhaven_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$PWD/$build"/freqhaven_*.deb)

# Debian's own checker: no error, no warning, and every program built with
# the hardening flags (no hardening-no-* tag, information tags included).
tags=$(lintian -I "$deb" 2>&1 | grep -v '^running with root privileges' || true)
if grep -qE '^(E|W): ' <<<"$tags" || grep -q 'hardening-no-' <<<"$tags"; then
  echo "package: lintian -I found:" >&2; echo "$tags" >&2; exit 1
fi
# Every service unit exposes at most 2.0 ("OK") to systemd's own measure.
for unit in packaging/systemd/*.service; do
  score=$(systemd-analyze security --offline=yes "$unit" 2>&1 | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
  awk -v s="${score:-99}" 'BEGIN { exit !(s <= 2.0) }' || { echo "package: $unit scores ${score:-nothing} (above 2.0)" >&2; exit 1; }
  echo "package: $(basename "$unit") exposure $score"
done

export DEBIAN_FRONTEND=noninteractive
# The sshd the README's OpenSSH recipe is tried on (its own, on a port of its
# own: the system's service is not touched).
[ -x /usr/sbin/sshd ] || apt-get install -y -qq openssh-server >/dev/null
apt-get install -y -qq "$deb" >/dev/null
trap 'apt-get purge -y -qq freqhaven >/dev/null' EXIT

node=$(mktemp -d)
cp -r /usr/share/doc/freqhaven/examples/. "$node"
(
  cd "$node"
  freqhaven --version
  havensort --version
  /usr/libexec/freqhaven/dsz --version
  havenexport --version
  havenimport --version
  man -w freqhaven havensort havenexport havenimport >/dev/null
  # The whole documentation: every sysop key and the hosting recipes in the
  # manual page, the README and the changelog beside the examples.
  page=$(MANWIDTH=200 man freqhaven 2>/dev/null)
  for text in F7 F8 F9 F10 'BBS packages' 'THE ACTIVITY LOG' 'FREQHAVEN_DOOR32_SOCKET' '--dropfile=%f --node=%#'; do
    grep -qF -- "$text" <<<"$page" || { echo "package: the manual page lacks $text" >&2; exit 1; }
  done
  grep -q '^### BBS packages$' /usr/share/doc/freqhaven/README.md
  zcat /usr/share/doc/freqhaven/changelog.gz | head -1 | grep -q '^freqhaven ('
  havensort >/dev/null
  # The list out for CHIRP and back in: every record is already there.
  havenexport --format=chirp FREQHAVEN.CSV
  havenimport FREQHAVEN.CSV | grep -q ': 0 records added'
  # The installed door on the example node with an empty caller's line: it
  # draws the title screen, then the line's end is carrier loss (status 3).
  # Its output goes through a pipe: a regular file is never a caller's line.
  status=0
  FREQHAVEN_COM1=stdio timeout 20 freqhaven </dev/null 2>&1 | cat >session.out || status=$?
  [ "$status" -eq 3 ] || { echo "package: the installed door ended with $status" >&2; exit 1; }
  grep -q 'Where users can swap scanning frequencies' session.out
)
rm -rf "$node"

# The standalone hosting: the package made its user and seeded its
# directory; the units verify; the units' command runs as that user there.
home=/var/lib/freqhaven
getent passwd freqhaven >/dev/null || { echo "package: no freqhaven user" >&2; exit 1; }
[ "$(stat -c %U:%G "$home")" = freqhaven:freqhaven ] || { echo "package: $home not the door's" >&2; exit 1; }
[ -f "$home/freqhaven.cfg" ] && [ -f "$home/FREQHAVEN.DAT" ] || { echo "package: $home not seeded" >&2; exit 1; }
if command -v systemd-analyze >/dev/null && [ -f /usr/lib/systemd/system/sysinit.target ]; then
  (cd /usr/lib/systemd/system && systemd-analyze verify freqhaven-telnet.socket freqhaven-rlogin.socket \
     freqhaven-telnet@1.service freqhaven-rlogin@1.service freqhaven-web.socket freqhaven-web.service \
     freqhaven-webdoor.socket freqhaven-webdoor@1.service)
[ -f /usr/share/freqhaven/web/index.html ] && [ -f /usr/share/freqhaven/web/freqhaven.js ] ||
  { echo "package: no browser page in /usr/share/freqhaven/web" >&2; exit 1; }
else
  echo "package: systemd is not installed here; the units were not verified"
fi
status=0
(sleep 2; printf 'Pat Caller\r'; sleep 2) |
  (cd "$home" && timeout 20 runuser -u freqhaven -- freqhaven --standalone --node=auto --line=stdio) 2>&1 |
  cat >"$home.out" || status=$?
[ "$status" -eq 3 ] || { echo "package: the standalone door ended with $status" >&2; exit 1; }
grep -q 'Your name: ' "$home.out" && grep -q 'Where users can swap scanning frequencies' "$home.out"
grep -q ' node 1 Pat Caller enter standalone line stdio' "$home/FREQHAVEN.LOG"
[ "$(stat -c %U "$home/FREQHAVEN.LOG")" = freqhaven ]
rm -f "$home.out"

# The hardened units run for real where this machine boots systemd in a
# container: a telnet caller's session and Zmodem download, the journal.
status=0
bash packaging/hardened_run.sh || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 2 ] || { echo "package: the hardened units failed their run" >&2; exit 1; }
[ "$status" -eq 0 ] || echo "package: the hardened units were not run (see above)"

# The README's OpenSSH recipe on a real sshd at 127.0.0.1: ssh freqhaven@host
# lands in the door with no password, the name asked.
if [ -x /usr/sbin/sshd ]; then
  usermod -s /bin/sh freqhaven
  passwd -dq freqhaven
  sshdir=$(mktemp -d)
  sed -n '/^Match User freqhaven$/,/^```$/p' README.md | sed '$d' >"$sshdir/freqhaven.conf"
  grep -q ForceCommand "$sshdir/freqhaven.conf"
  sed "s|^Include .*|Include $sshdir/freqhaven.conf|" /etc/ssh/sshd_config >"$sshdir/sshd_config"
  mkdir -p /run/sshd
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  /usr/sbin/sshd -D -e -f "$sshdir/sshd_config" -p "$port" -o ListenAddress=127.0.0.1 \
    -o PidFile="$sshdir/sshd.pid" 2>"$sshdir/sshd.log" &
  sshd=$!
  for _ in $(seq 50); do grep -q "Server listening" "$sshdir/sshd.log" && break; sleep 0.1; done
  python3 packaging/ssh_session_check.py "$port" freqhaven "$home/FREQHAVEN.DAT" || { cat "$sshdir/sshd.log" >&2; kill "$sshd"; exit 1; }
  kill "$sshd"
  wait "$sshd" 2>/dev/null || true
  grep -q ' Pat Caller enter standalone line stdio' "$home/FREQHAVEN.LOG"
  for protocol in Xmodem Ymodem Zmodem; do
    grep -qE " Pat Caller download $protocol FREQHAVEN\.DAT [0-9]+ bytes dsz status 0\$" "$home/FREQHAVEN.LOG" ||
      { echo "package: the log has no $protocol download sent over ssh" >&2; exit 1; }
  done
  rm -rf "$sshdir"
else
  echo "package: no sshd here; the OpenSSH recipe was not tried"
fi

# Removing keeps the sysop's data and the user; purging takes them.
apt-get remove -y -qq freqhaven >/dev/null
[ -f "$home/FREQHAVEN.DAT" ] && getent passwd freqhaven >/dev/null
[ ! -e /usr/lib/systemd/system/freqhaven-telnet.socket ]
apt-get purge -y -qq freqhaven >/dev/null
trap - EXIT
[ ! -e "$home" ] || { echo "package: purge left $home" >&2; exit 1; }
! getent passwd freqhaven >/dev/null || { echo "package: purge left the user" >&2; exit 1; }
! getent group freqhaven >/dev/null || { echo "package: purge left the group" >&2; exit 1; }
echo "package: installed with apt, the programs answered, the standalone user and directory made, removed and purged again"
