#!/usr/bin/env bash
# The package's hardened units for real, with the package installed on this
# system: systemd boots in a container (systemd-nspawn, over this system's
# own files with a throw-away layer on top and a network of its own), the
# telnet socket enabled there; a telnet caller has a whole session and a
# Zmodem download byte for byte through lrzsz's rz, the door confined as its
# unit says; and the journal holds the session's events under the unit.
# Exits 2, saying why, where this machine cannot boot systemd in a container.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

command -v systemd-nspawn >/dev/null || { echo "hardened: no systemd-nspawn (systemd-container)"; exit 2; }
work=$(mktemp -d /tmp/freqhaven-nspawn-XXXXXX)
root=$work/root
nspawn=""
leader=""
cleanup() {
  if [ -n "$leader" ]; then nsenter -t "$leader" -a systemctl poweroff >/dev/null 2>&1 || true; fi
  if [ -n "$nspawn" ]; then
    for _ in $(seq 100); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
    kill "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
  fi
  umount "$root" 2>/dev/null || true
  umount "$work" 2>/dev/null || true
  rmdir "$work" 2>/dev/null || true
}
trap cleanup EXIT
mount -t tmpfs tmpfs "$work"
mkdir "$work/upper" "$work/scratch" "$root"
mount -t overlay overlay -o lowerdir=/,upperdir="$work/upper",workdir="$work/scratch" "$root"
# A machine of its own (systemd refuses to share the host's machine id),
# the telnet door enabled, and the caller's script there.
systemd-id128 new >"$root/etc/machine-id"
systemctl --root="$root" enable freqhaven-telnet.socket freqhaven-rlogin.socket >/dev/null 2>&1
install -m 0755 "$here/telnet_session_check.py" "$root/usr/local/lib/freqhaven_telnet_session_check.py"

systemd-nspawn -q -D "$root" --private-network --register=no --keep-unit -b </dev/null >"$work/boot.log" 2>&1 &
nspawn=$!
for _ in $(seq 100); do
  leader=$(pgrep -P "$nspawn" -x systemd || true)
  [ -n "$leader" ] && break
  kill -0 "$nspawn" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$leader" ]; then
  echo "hardened: systemd did not boot in a container here:"; tail -5 "$work/boot.log"; exit 2
fi
inside() { nsenter -t "$leader" -a "$@"; }
# Booted when its start-up jobs are done (its bus answers only from some
# way into the boot).
state=""
for _ in $(seq 240); do
  state=$(inside systemctl is-system-running 2>/dev/null || true)
  case "$state" in running|degraded) break ;; esac
  sleep 0.5
done
case "$state" in
  running|degraded) ;;
  *) echo "hardened: the container's systemd is ${state:-not answering}" >&2; tail -20 "$work/boot.log" >&2; exit 1 ;;
esac
inside systemctl is-active --quiet freqhaven-telnet.socket freqhaven-rlogin.socket || {
  inside systemctl status freqhaven-telnet.socket freqhaven-rlogin.socket >&2 || true; exit 1; }

inside /usr/bin/python3 /usr/local/lib/freqhaven_telnet_session_check.py 2323 /var/lib/freqhaven/FREQHAVEN.DAT || {
  inside journalctl -b --no-pager -u 'freqhaven-telnet@*' >&2 || true; exit 1; }

# The rlogin unit, with the same settings, takes a caller named by the
# handshake to the title screen.
inside /usr/bin/python3 - <<'PY' || { inside journalctl -b --no-pager -u 'freqhaven-rlogin@*' >&2 || true; exit 1; }
import socket, sys, time
call = socket.create_connection(("127.0.0.1", 2513), timeout=20)
call.sendall(b"\0sysop\0[HVN]Ann Lee\0ansi/38400\0")
seen, deadline = b"", time.monotonic() + 20
while b"Where users can swap scanning frequencies" not in seen and time.monotonic() < deadline:
    data = call.recv(65536)
    if not data:
        break
    seen += data
if not seen.startswith(b"\0") or b"Where users can swap scanning frequencies" not in seen:
    sys.exit(f"rlogin: no title screen: {seen[-300:]!r}")
print("rlogin: the caller named by the handshake reached the title screen")
PY

# The session's events in the journal under the unit, with their priority:
# who called and left as notices, the download as information.
for _ in $(seq 50); do
  inside journalctl --no-pager -o cat -u 'freqhaven-telnet@*' | grep -q ' leave status 0' && break
  sleep 0.2
done
notices=$(inside journalctl --no-pager -o cat -p notice -u 'freqhaven-telnet@*')
all=$(inside journalctl --no-pager -o cat -u 'freqhaven-telnet@*')
grep -q '^node 1 Pat Caller enter standalone line telnet:fd:0 speed - colour on' <<<"$notices" &&
  grep -q '^node 1 Pat Caller leave status 0 (the caller left)$' <<<"$notices" &&
  ! grep -q ' download ' <<<"$notices" &&
  grep -q '^node 1 Pat Caller download Zmodem FREQHAVEN.DAT [0-9]* bytes dsz status 0$' <<<"$all" || {
  echo "hardened: the journal lacks the session's events:" >&2
  inside journalctl --no-pager -o short-iso -u 'freqhaven-telnet@*' >&2
  exit 1
}
echo "hardened: journalctl -u 'freqhaven-telnet@*' holds:"
inside journalctl --no-pager -o cat -u 'freqhaven-telnet@*' | grep '^node ' | sed 's/^/  /'
inside journalctl --no-pager -o cat -u 'freqhaven-rlogin@*' | grep '^node ' | sed 's/^/  /'
