#!/bin/bash
# havensort beside the floor of any rewrite that syncs: GNU dd reading the
# same file and writing a copy of it with an fsync (conv=fsync), in the same
# run, on all processors and pinned to two (taskset -c 0,1, as on a
# two-core machine), at each size asked for.
# Usage: havensort_vs_floor.sh [BUILD_DIR] [RUNS] [RECORDS...]
#   RUNS 7, RECORDS 1000000 10000000; BENCH_CPU_SETS="all 0,1" says which
#   processor settings to run ("all" runs unpinned); BENCH_BASELINE=PATH
#   times another havensort (an older build) in the same rounds, its rows
#   marked "baseline", for a before-and-after that shares the machine's
#   state.
# Each round gives each command a fresh synced copy of the file and runs
# them in turn, the floor first; printed are the medians of the wall
# times, the median and the worst of the round-by-round ratios
# havensort/floor (a goal met "every run" is one the worst meets), and
# havensort's median CPU (user + system) per record and peak memory
# against the file's size. A second floor, "replace", is the same dd
# followed by mv over the file: what any atomic rewrite of the file pays,
# the freeing of the replaced file's blocks included (on a file system
# mounted with discard that is a synchronous discard of every block); each
# program's ratio to it is printed on a row of its own, beside the goal's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build}" && pwd)
runs=${2:-7}
shift $(($# < 2 ? $# : 2))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000000 10000000)
cpu_sets=(${BENCH_CPU_SETS:-all 0,1})
havensort=$build/maint/havensort
[ -x "$havensort" ] || { echo "build havensort first ($havensort)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs argv[1:] and prints its wall, user and system seconds (to the
# microsecond) and its peak memory in KiB, from the kernel's own accounting.
run_timed='
import os, subprocess, sys, time
t0 = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)
_, status, usage = os.wait4(child.pid, 0)
wall = time.perf_counter() - t0
if status != 0:
    sys.exit("%s failed: status %d" % (sys.argv[1:], status))
print("%.6f %.6f %.6f %d" % (wall, usage.ru_utime, usage.ru_stime, usage.ru_maxrss))
'

# timed CPUS CMD...: a fresh synced copy, then "wall user sys maxrss_kb" of
# CMD in the run directory.
timed() {
  local cpus=$1 pin=()
  shift
  [ "$cpus" = all ] || pin=(taskset -c "$cpus")
  cp "$work/original.dat" "$work/run/FREQHAVEN.DAT"
  rm -f "$work/run/floor.dat"
  sync
  (cd "$work/run" && python3 -c "$run_timed" "${pin[@]}" "$@")
}

printf '%-9s %-5s %-9s %10s %10s %8s %8s %12s %9s\n' records cpus program time floor ratio worst 'cpu/record' 'rss/file'
programs=(havensort)
[ -z "${BENCH_BASELINE:-}" ] || programs+=(baseline)
for records in "${sizes[@]}"; do
  python3 "$here/make_database.py" "$records" "$work/original.dat"
  size=$(stat -c %s "$work/original.dat")
  for cpus in "${cpu_sets[@]}"; do
    : >"$work/f"; : >"$work/rf"
    for program in "${programs[@]}"; do : >"$work/$program.h"; : >"$work/$program.r"; : >"$work/$program.rr"; : >"$work/$program.c"; : >"$work/$program.m"; done
    for _ in $(seq "$runs"); do
      read -r fw _ _ _ < <(timed "$cpus" dd if=FREQHAVEN.DAT of=floor.dat bs=1M conv=fsync status=none)
      echo "$fw" >>"$work/f"
      read -r rw _ _ _ < <(timed "$cpus" sh -c 'dd if=FREQHAVEN.DAT of=floor.dat bs=1M conv=fsync status=none && mv floor.dat FREQHAVEN.DAT')
      echo "$rw" >>"$work/rf"
      for program in "${programs[@]}"; do
        binary=$havensort
        [ "$program" = havensort ] || binary=$BENCH_BASELINE
        read -r hw hu hs hm < <(timed "$cpus" "$binary")
        echo "$hw" >>"$work/$program.h"
        echo "$hw / $fw" | bc -l >>"$work/$program.r"
        echo "$hw / $rw" | bc -l >>"$work/$program.rr"
        echo "($hu + $hs) * 1000000000 / $records" | bc -l >>"$work/$program.c"
        echo "$hm * 1024 / $size" | bc -l >>"$work/$program.m"
      done
    done
    for program in "${programs[@]}"; do
      printf '%-9s %-5s %-9s %9.4fs %9.4fs %8.2f %8.2f %10.0fns %9.2f\n' "$records" "$cpus" "$program" \
        "$(median <"$work/$program.h")" "$(median <"$work/f")" "$(median <"$work/$program.r")" \
        "$(sort -g <"$work/$program.r" | tail -n 1)" \
        "$(median <"$work/$program.c")" "$(median <"$work/$program.m")"
      printf '%-9s %-5s %-9s %10s %9.4fs %8.2f %8.2f   (against dd + mv over the file)\n' "$records" "$cpus" "$program" '' \
        "$(median <"$work/rf")" "$(median <"$work/$program.rr")" "$(sort -g <"$work/$program.rr" | tail -n 1)"
    done
  done
done
echo "floor: dd if=FREQHAVEN.DAT of=floor.dat bs=1M conv=fsync; ratio = havensort/floor," \
  "median (worst: the highest) of $runs rounds (goals at 10M: <= 1.5 on all, <= 2.5 on 0,1); rss/file goal <= 1.5"
