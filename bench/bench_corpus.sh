#!/usr/bin/env bash
# Decodes every corpus stream and prints the decode time of each; where ffmpeg is installed,
# also the ratio to `ffmpeg -threads 1 -i s.hevc -f null -` (single-threaded, SIMD on).
# Usage: bench/bench_corpus.sh [BUILD_DIR] [STREAM_DIR]
# A benchmark, not a test: nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
streams="${2:-tests/streams}"
decoder="$build/bin/Ventrix"
[ -x "$decoder" ] || { echo "no decoder at $decoder (build first)" >&2; exit 2; }
have_ffmpeg=0
command -v ffmpeg >/dev/null 2>&1 && have_ffmpeg=1

now() { date +%s.%N; }
printf '%-44s %10s %10s %8s\n' stream ventrix_s ffmpeg_s ratio
total_v=0
total_f=0
for s in "$streams"/*.hevc; do
  t0=$(now)
  "$decoder" -b "$s" >/dev/null 2>&1 || true
  t1=$(now)
  tv=$(awk "BEGIN{print $t1 - $t0}")
  total_v=$(awk "BEGIN{print $total_v + $tv}")
  if [ "$have_ffmpeg" -eq 1 ]; then
    t0=$(now)
    ffmpeg -nostdin -loglevel error -threads 1 -i "$s" -f null - >/dev/null 2>&1 || true
    t1=$(now)
    tf=$(awk "BEGIN{print $t1 - $t0}")
    total_f=$(awk "BEGIN{print $total_f + $tf}")
    printf '%-44s %10.3f %10.3f %8.2f\n' "$(basename "$s")" "$tv" "$tf" "$(awk "BEGIN{print $tv / $tf}")"
  else
    printf '%-44s %10.3f %10s %8s\n' "$(basename "$s")" "$tv" - -
  fi
done
if [ "$have_ffmpeg" -eq 1 ]; then
  printf '%-44s %10.3f %10.3f %8.2f\n' total "$total_v" "$total_f" "$(awk "BEGIN{print $total_v / $total_f}")"
else
  printf '%-44s %10.3f\n' total "$total_v"
fi
