#!/usr/bin/env bash
# Renders the README's pictures from a real local session: the session
# script runs in a detached 80x25 tmux, each screen is captured with its
# colours and drawn by render_screen.py (needs python3-pil).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sock="$(mktemp -u /tmp/freqhaven-capture-XXXXXX)"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true' EXIT

wait_for() {
  for _ in $(seq 1 300); do
    tmux -S "$sock" capture-pane -p | grep -q "$1" && return 0
    sleep 0.1
  done
  echo "capture: never saw: $1" >&2
  return 1
}

tmux -S "$sock" -f /dev/null new-session -d -x 80 -y 25 "bash '$here/../scripts/local_session.sh'"
wait_for "H i t   R e t u r n"
tmux -S "$sock" capture-pane -p -e >"$sock.title"
tmux -S "$sock" send-keys Enter
wait_for "Enter Choice:"
tmux -S "$sock" capture-pane -p -e >"$sock.menu"
/usr/bin/python3 "$here/render_screen.py" "$sock.title" "$here/title_screen.png"
/usr/bin/python3 "$here/render_screen.py" "$sock.menu" "$here/main_menu.png"
rm -f "$sock.title" "$sock.menu"
