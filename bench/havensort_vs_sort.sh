#!/bin/bash
# havensort beside GNU sort and cp on the same 1,000,000-record database,
# and CountRecords beside wc -l (each a process of its own). Usage: havensort_vs_sort.sh [BUILD_DIR] [RECORDS]
# Prints best-of-3 times, the ratios and havensort's peak memory.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=$(cd "${1:-$source_dir/build}" && pwd)
records=${2:-1000000}
havensort=$build/maint/havensort
[ -x "$havensort" ] || { echo "build havensort first ($havensort)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_database.py" "$records" "$work/original.dat"
size=$(stat -c %s "$work/original.dat")

g++ -O2 -std=c++20 -I"$source_dir" "$here/count_records_bench.cc" \
    "$build/common/libfreqhaven_common.a" -o "$work/count_records_bench"

now() { date +%s.%N; }
# best_of CMD...: the least wall time of three runs, each on a fresh copy
# where the command changes its file.
best_of() {
  local best=999999 t0 t1 t
  for _ in 1 2 3; do
    cp "$work/original.dat" "$work/run/FREQHAVEN.DAT"
    t0=$(now)
    (cd "$work/run" && "$@") >/dev/null
    t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  echo "$best"
}
mkdir -p "$work/run"
cat "$work/original.dat" >/dev/null  # into the page cache

t_havensort=$(best_of "$havensort")
t_sort=$(best_of sort --parallel=1 -s -t'"' -k2,2g FREQHAVEN.DAT -o sorted.dat)
t_cp=$(best_of cp FREQHAVEN.DAT copy.dat)

cp "$work/original.dat" "$work/run/FREQHAVEN.DAT"
rss_kb=$( (cd "$work/run" && /usr/bin/time -f %M "$havensort" 2>&1 >/dev/null) | tail -1)

# CountRecords and wc -l alike: one process each on the same cached file,
# timed the same way, best of five.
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
read -r _ t_count_inside < <("$work/count_records_bench" "$work/original.dat" 5)

printf 'file: %d records, %d bytes\n' "$records" "$size"
printf 'havensort            %8.4f s\n' "$t_havensort"
printf 'GNU sort -s -k2,2g   %8.4f s   havensort/sort = %.4f (goal <= 0.05)\n' \
  "$t_sort" "$(echo "$t_havensort / $t_sort" | bc -l)"
printf 'cp                   %8.4f s   havensort/cp   = %.2f (goal <= 15)\n' \
  "$t_cp" "$(echo "$t_havensort / $t_cp" | bc -l)"
printf 'havensort peak RSS   %8d KiB  RSS/file size  = %.2f (goal <= 3)\n' \
  "$rss_kb" "$(echo "$rss_kb * 1024 / $size" | bc -l)"
printf 'CountRecords process %8.4f s   (%s lines; %.4f s of it in CountRecords)\n' \
  "$t_count" "$count" "$t_count_inside"
printf 'wc -l process        %8.4f s   CountRecords/wc = %.2f (goal <= 2)\n' \
  "$t_wc" "$(echo "$t_count / $t_wc" | bc -l)"
