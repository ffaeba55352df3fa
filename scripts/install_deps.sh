#!/usr/bin/env bash
# Installs the Debian packages that building and testing Freqhaven need.
# As root it installs what is missing; otherwise it prints the command.
set -euo pipefail

packages=(g++ cmake ninja-build libgtest-dev
          lrzsz ckermit python3 python3-pyte tmux strace clang libclang-rt-14-dev
          groff mandoc man-db dpkg-dev file inetutils-telnet inetutils-telnetd
          inetutils-inetd putty-tools rsh-client socat lintian systemd-container chirp binkd
          iproute2 nftables
          chromium websockify nodejs openssl)
# npm builds the browser callers' page; a Node.js that brings its own npm
# (NodeSource's) needs no Debian npm, which would conflict with it.
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  # A package removed with its configuration kept still answers dpkg -s:
  # only "install ok installed" counts.
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
