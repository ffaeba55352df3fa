#!/bin/bash
# havensort beside GNU sort and beside cp + sync (the floor of a rewrite that
# syncs) on the same generated database, run two ways: back to back, and
# after an idle gap as a sysop runs it once; also CountRecords beside wc -l.
# Usage: havensort_vs_sort.sh [BUILD_DIR] [RECORDS] [RUNS] [GAP_SECONDS]
#   RECORDS 1000000, RUNS 5, GAP_SECONDS 3; BENCH_CPUS=0,1 runs every
#   command on those processors (taskset), as on a two-core machine.
# Each run gives each command a fresh copy of the file, synced, and runs
# them in turn; printed are the medians, the medians of the run-by-run
# ratios and havensort's peak memory against the file's size.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build}" && pwd)
records=${2:-1000000}
runs=${3:-5}
gap=${4:-3}
havensort=$build/maint/havensort
[ -x "$havensort" ] || { echo "build havensort first ($havensort)" >&2; exit 1; }
pin=()
if [ -n "${BENCH_CPUS:-}" ]; then pin=(taskset -c "$BENCH_CPUS"); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_database.py" "$records" "$work/original.dat"
size=$(stat -c %s "$work/original.dat")
mkdir -p "$work/run"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# timed PAUSE CMD...: a fresh synced copy, PAUSE seconds of nothing, then
# the wall time of CMD in the run directory.
timed() {
  local pause=$1 t0 t1
  shift
  cp "$work/original.dat" "$work/run/FREQHAVEN.DAT"
  rm -f "$work/run/copy.dat" "$work/run/sorted.dat"
  sync
  sleep "$pause"
  t0=$(now)
  (cd "$work/run" && "${pin[@]}" "$@") >/dev/null
  t1=$(now)
  echo "$t1 - $t0" | bc -l
}

# measure NAME PAUSE: RUNS rounds of the three commands in turn.
measure() {
  local name=$1 pause=$2 h s c
  : >"$work/h" ; : >"$work/s" ; : >"$work/c" ; : >"$work/hs" ; : >"$work/hc"
  for _ in $(seq "$runs"); do
    h=$(timed "$pause" "$havensort")
    s=$(timed "$pause" env LC_ALL=C sort --parallel=1 -s -t'"' -k2,2g FREQHAVEN.DAT -o sorted.dat)
    c=$(timed "$pause" sh -c 'cp FREQHAVEN.DAT copy.dat && sync copy.dat')
    echo "$h" >>"$work/h"; echo "$s" >>"$work/s"; echo "$c" >>"$work/c"
    echo "$h / $s" | bc -l >>"$work/hs"; echo "$h / $c" | bc -l >>"$work/hc"
  done
  printf '%s (median of %d):\n' "$name" "$runs"
  printf '  havensort            %8.4f s\n' "$(median <"$work/h")"
  printf '  GNU sort -s -k2,2g   %8.4f s   havensort/sort    = %.4f (goal <= 0.03)\n' \
    "$(median <"$work/s")" "$(median <"$work/hs")"
  printf '  cp + sync            %8.4f s   havensort/cp+sync = %.2f (goal <= 3)\n' \
    "$(median <"$work/c")" "$(median <"$work/hc")"
}

printf 'file: %d records, %d bytes%s\n' "$records" "$size" \
  "${BENCH_CPUS:+, on processors $BENCH_CPUS}"
measure "back to back" 0
measure "after ${gap} s idle, as a sysop runs it" "$gap"

cp "$work/original.dat" "$work/run/FREQHAVEN.DAT"
rss_kb=$( (cd "$work/run" && "${pin[@]}" /usr/bin/time -f %M "$havensort" 2>&1 >/dev/null) | tail -1)
printf 'havensort peak RSS     %8d KiB  RSS/file size  = %.2f (goal <= 1.5)\n' \
  "$rss_kb" "$(echo "$rss_kb * 1024 / $size" | bc -l)"

# CountRecords and wc -l alike: one process each on the same cached file.
g++ -O2 -std=c++20 -I"$source_dir" "$here/count_records_bench.cc" \
    "$build/common/libfreqhaven_common.a" -o "$work/count_records_bench"
best_process() {
  local best=999999 t0 t1 t
  for _ in 1 2 3 4 5; do
    t0=$(now); "$@" >/dev/null; t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}
count=$("$work/count_records_bench" "$work/original.dat" 1 | cut -d' ' -f1)
t_count=$(best_process "$work/count_records_bench" "$work/original.dat" 1)
t_wc=$(best_process wc -l "$work/original.dat")
printf 'CountRecords process   %8.4f s   (%s lines, best of 5)\n' "$t_count" "$count"
printf 'wc -l process          %8.4f s   CountRecords/wc = %.2f (goal <= 2)\n' \
  "$t_wc" "$(echo "$t_count / $t_wc" | bc -l)"
