#!/bin/bash
# A range listing of the door over a 1,000,000-record database in which the
# range (800 to 900 MHz) holds no record, timed from the caller's Enter to
# the pause prompt on the line, beside mawk selecting the same range from
# the same file. Needs mawk (apt-get install mawk).
# Usage: listing_vs_awk.sh [BUILD_DIR] [RECORDS] [RUNS]
# Prints the median of RUNS (5) runs of each, taken in turn, the median of
# the ratios (goal: at most 0.15) and the door's peak memory at a tenth of
# the records and at all of them (it should be flat).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build}" && pwd)
records=${2:-1000000}
runs=${3:-5}
door=$build/door/freqhaven
[ -x "$door" ] || { echo "build freqhaven first ($door)" >&2; exit 1; }
command -v mawk >/dev/null || { echo "this benchmark needs mawk (apt-get install mawk)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A database whose records all lie outside 800 to 900 MHz.
make_session() {  # DIR COUNT
  mkdir -p "$1"
  /usr/bin/python3 - "$1/FREQHAVEN.DAT" "$2" <<'PY'
import random, sys
rng = random.Random(7)
out = bytearray()
with open(sys.argv[1], "wb") as f:
    for i in range(int(sys.argv[2])):
        mhz = rng.choice((rng.uniform(25, 99.9), rng.uniform(100.1, 799.9)))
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
cat "$work/full/FREQHAVEN.DAT" >/dev/null  # into the page cache

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$work/door" ; : >"$work/awk" ; : >"$work/ratio"
peak=0
for _ in $(seq "$runs"); do
  read -r t rss < <(/usr/bin/python3 "$here/listing_session.py" "$door" "$work/full")
  t0=$(date +%s.%N)
  mawk -F'"' '$2+0>800 && $2+0<900' "$work/full/FREQHAVEN.DAT" >/dev/null
  t1=$(date +%s.%N)
  a=$(echo "$t1 - $t0" | bc -l)
  echo "$t" >>"$work/door"; echo "$a" >>"$work/awk"
  echo "$t / $a" | bc -l >>"$work/ratio"
  peak=$rss
done
read -r _ peak_tenth < <(/usr/bin/python3 "$here/listing_session.py" "$door" "$work/tenth")

echo "records:            $records ($(stat -c %s "$work/full/FREQHAVEN.DAT") bytes)"
echo "door listing:       $(median <"$work/door") s (Enter to the pause prompt, median of $runs)"
echo "mawk over the file: $(median <"$work/awk") s (median of $runs)"
printf 'ratio door/mawk:    %.3f (median of the pairs; goal: at most 0.15)\n' "$(median <"$work/ratio")"
echo "door peak memory:   ${peak_tenth} KiB at $((records / 10)) records, ${peak} KiB at $records"
