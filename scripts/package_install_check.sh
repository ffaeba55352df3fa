#!/usr/bin/env bash
# Builds the Debian package the way the README says, installs it with apt,
# checks that the installed programs answer from the system's paths without
# the source tree, and removes it again. Needs root (CI runs as root).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && rm -f freqhaven_*.deb && cpack -G DEB >/dev/null)
deb=$(ls "$PWD/$build"/freqhaven_*.deb)

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" >/dev/null
trap 'apt-get remove -y -qq freqhaven >/dev/null' EXIT

node=$(mktemp -d)
cp -r /usr/share/doc/freqhaven/examples/. "$node"
(
  cd "$node"
  freqhaven --version
  havensort --version
  /usr/libexec/freqhaven/dsz --version
  man -w freqhaven havensort >/dev/null
  # The whole documentation: every sysop key and the hosting recipes in the
  # manual page, the README and the changelog beside the examples.
  page=$(MANWIDTH=200 man freqhaven 2>/dev/null)
  for text in F7 F8 F9 F10 'BBS packages' 'THE ACTIVITY LOG' 'FREQHAVEN_DOOR32_SOCKET' '--dropfile=%f --node=%#'; do
    grep -qF -- "$text" <<<"$page" || { echo "package: the manual page lacks $text" >&2; exit 1; }
  done
  grep -q '^### BBS packages$' /usr/share/doc/freqhaven/README.md
  zcat /usr/share/doc/freqhaven/changelog.gz | head -1 | grep -q '^freqhaven ('
  havensort >/dev/null
  # The installed door on the example node with an empty caller's line: it
  # draws the title screen, then the line's end is carrier loss (status 3).
  status=0
  FREQHAVEN_COM1=stdio timeout 20 freqhaven </dev/null >session.out 2>&1 || status=$?
  [ "$status" -eq 3 ] || { echo "package: the installed door ended with $status" >&2; exit 1; }
  grep -q 'Where users can swap scanning frequencies' session.out
)
rm -rf "$node"
echo "package: installed with apt, the programs answered, removed again"
