#!/usr/bin/env bash
# Times the decoder on a 1080p stream against ffmpeg, single-threaded.
# Makes the stream into a scratch directory if it is not there yet:
#   ffmpeg -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 60 -pix_fmt yuv420p -f rawvideo src.yuv
#   x265 --input src.yuv --input-res 1920x1080 --fps 30 --frames 60 --preset medium --crf 28 --hash 1 -o s1080.hevc
# then reports user time and max RSS (best of 3 runs, through /usr/bin/time) of
#   Ventrix -b s1080.hevc                            (hash checking on, the default)
#   ffmpeg -threads 1 -cpuflags 0 -i s1080.hevc -f null -   (plain C)
#   ffmpeg -threads 1 -i s1080.hevc -f null -               (with SIMD)
# and the ratios of the decoder to both ffmpeg runs.
# Usage: bench/bench_1080p.sh [BUILD_DIR] [SCRATCH_DIR]
# A benchmark, not a test: nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
scratch="${2:-${TMPDIR:-/tmp}/ventrix-bench-1080p}"
decoder="$build/bin/Ventrix"
[ -x "$decoder" ] || { echo "no decoder at $decoder (build first)" >&2; exit 2; }
for tool in ffmpeg x265 /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed" >&2; exit 2; }
done
mkdir -p "$scratch"
stream="$scratch/s1080.hevc"
if [ ! -s "$stream" ]; then
  echo "making $stream"
  ( cd "$scratch" &&
    ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -frames:v 60 \
      -pix_fmt yuv420p -f rawvideo src.yuv &&
    x265 --input src.yuv --input-res 1920x1080 --fps 30 --frames 60 --preset medium --crf 28 \
      --hash 1 -o s1080.hevc >/dev/null 2>&1 &&
    rm -f src.yuv )
fi

# best_of3 CMD...: prints "user_seconds max_rss_kb", each the minimum over three runs
best_of3() {
  local best_u="" best_m="" u m out tf
  tf=$(mktemp)
  for _ in 1 2 3; do
    /usr/bin/time -o "$tf" -f '%U %M' "$@" >/dev/null 2>&1 || true
    out=$(tail -1 "$tf")
    u=${out% *}
    m=${out#* }
    if [ -z "$best_u" ] || awk "BEGIN{exit !($u < $best_u)}"; then best_u=$u; fi
    if [ -z "$best_m" ] || [ "$m" -lt "$best_m" ]; then best_m=$m; fi
  done
  rm -f "$tf"
  echo "$best_u $best_m"
}

read -r vu vm < <(best_of3 "$decoder" -b "$stream")
read -r cu cm < <(best_of3 ffmpeg -nostdin -loglevel error -threads 1 -cpuflags 0 -i "$stream" -f null -)
read -r su sm < <(best_of3 ffmpeg -nostdin -loglevel error -threads 1 -i "$stream" -f null -)

printf '%-34s %8s %10s\n' run user_s maxrss_MB
printf '%-34s %8.2f %10.1f\n' "Ventrix" "$vu" "$(awk "BEGIN{print $vm / 1024}")"
printf '%-34s %8.2f %10.1f\n' "ffmpeg -threads 1 -cpuflags 0" "$cu" "$(awk "BEGIN{print $cm / 1024}")"
printf '%-34s %8.2f %10.1f\n' "ffmpeg -threads 1" "$su" "$(awk "BEGIN{print $sm / 1024}")"
printf 'time ratio to ffmpeg plain C:  %.2f (target <= 1)\n' "$(awk "BEGIN{print $vu / $cu}")"
printf 'time ratio to ffmpeg SIMD:     %.2f (target <= 2)\n' "$(awk "BEGIN{print $vu / $su}")"
printf 'memory ratio to ffmpeg plain C: %.2f, to ffmpeg SIMD: %.2f (target <= 1)\n' \
  "$(awk "BEGIN{print $vm / $cm}")" "$(awk "BEGIN{print $vm / $sm}")"
