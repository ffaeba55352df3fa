#!/bin/bash
# A range listing of the door over a 1,000,000-record database in which the
# range holds no record, timed from the caller's Enter to the pause prompt
# on the line, beside awk selecting the same range from the same file.
# Usage: listing_vs_awk.sh [BUILD_DIR] [RECORDS]
# Prints best-of-3 times, the ratio (goal: at most 0.3) and the door's peak
# memory at a tenth of the records and at all of them (it should be flat).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build}" && pwd)
records=${2:-1000000}
door=$build/door/freqhaven
[ -x "$door" ] || { echo "build freqhaven first ($door)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A database whose records all lie outside 100 to 200 MHz.
make_session() {  # DIR COUNT
  mkdir -p "$1"
  /usr/bin/python3 - "$1/FREQHAVEN.DAT" "$2" <<'PY'
import random, sys
rng = random.Random(7)
out = bytearray()
with open(sys.argv[1], "wb") as f:
    for i in range(int(sys.argv[2])):
        mhz = rng.choice((rng.uniform(25, 99.9), rng.uniform(200.1, 899.9)))
        out += b'"%.4f","Dispatch %d"\r\n' % (mhz, i % 1000)
        if len(out) > 1 << 20:
            f.write(out); out.clear()
    f.write(out)
PY
  printf 'Pat\nSysop\nQBBS\nBench BBS\nDORINFO1.DEF\nCOM1\n0\n' >"$1/freqhaven.cfg"
  printf '%s\r\n' "BENCH BBS" PAT SYSOP COM1 "38400 BAUD,N,8,1" " 0" JOHN SMITH TOWN 0 30 45 >"$1/DORINFO1.DEF"
}

make_session "$work/full" "$records"
make_session "$work/tenth" $((records / 10))

best_door=999999 peak=0
for _ in 1 2 3; do
  read -r t rss < <(/usr/bin/python3 "$here/listing_session.py" "$door" "$work/full")
  best_door=$(awk -v a="$best_door" -v b="$t" 'BEGIN { print (b < a) ? b : a }')
  peak=$rss
done
read -r _ peak_tenth < <(/usr/bin/python3 "$here/listing_session.py" "$door" "$work/tenth")

best_awk=999999
for _ in 1 2 3; do
  t0=$(date +%s.%N)
  awk -F'"' '$2+0>100 && $2+0<200' "$work/full/FREQHAVEN.DAT" >/dev/null
  t1=$(date +%s.%N)
  best_awk=$(awk -v a="$best_awk" -v s="$t0" -v e="$t1" 'BEGIN { b = e - s; print (b < a) ? b : a }')
done

echo "records:            $records ($(stat -c %s "$work/full/FREQHAVEN.DAT") bytes)"
echo "door listing:       ${best_door} s (Enter to the pause prompt, best of 3)"
echo "awk over the file:  ${best_awk} s (best of 3)"
awk -v d="$best_door" -v a="$best_awk" 'BEGIN { printf "ratio door/awk:     %.3f (goal: at most 0.3)\n", d / a }'
echo "door peak memory:   ${peak_tenth} KiB at $((records / 10)) records, ${peak} KiB at $records"
