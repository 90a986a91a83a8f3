#!/usr/bin/env bash
# Print the figures of an afl-fuzz output directory: per instance and in total.
# usage: fuzz/figures.sh [AFL_OUT]   (default build-fuzz/afl-out)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-$ROOT/build-fuzz/afl-out}
stat_of() { sed -n "s/^$2 *: *//p" "$1" | head -n 1; }
total_execs=0 total_crashes=0 total_hangs=0 max_time=0
printf '%-6s %8s %9s %7s %7s %7s %8s %7s %6s\n' instance seconds execs exec/s corpus edges coverage crashes hangs
for s in "$OUT"/*/fuzzer_stats; do
  [ -f "$s" ] || continue
  name=$(basename "$(dirname "$s")")
  # Run time, executions and corpus add up over resumed runs.
  secs=$(stat_of "$s" run_time)
  if [ -z "$secs" ]; then secs=$(( $(stat_of "$s" last_update) - $(stat_of "$s" start_time) )); fi
  execs=$(stat_of "$s" execs_done)
  corpus=$(stat_of "$s" corpus_count); [ -n "$corpus" ] || corpus=$(stat_of "$s" paths_total)
  crashes=$(stat_of "$s" saved_crashes); [ -n "$crashes" ] || crashes=$(stat_of "$s" unique_crashes)
  hangs=$(stat_of "$s" saved_hangs); [ -n "$hangs" ] || hangs=$(stat_of "$s" unique_hangs)
  printf '%-6s %8s %9s %7s %7s %7s %8s %7s %6s\n' "$name" "$secs" "$execs" "$(stat_of "$s" execs_per_sec)" "$corpus" \
    "$(stat_of "$s" edges_found)" "$(stat_of "$s" bitmap_cvg)" "$crashes" "$hangs"
  total_execs=$((total_execs + execs)); total_crashes=$((total_crashes + crashes)); total_hangs=$((total_hangs + hangs))
  [ "$secs" -gt "$max_time" ] && max_time=$secs
done
queue=$(find "$OUT" -path '*/queue/id:*' -type f 2>/dev/null | wc -l)
echo "total: $max_time s, $total_execs executions, $queue queue entries (all instances), $total_crashes crashes, $total_hangs hangs"
