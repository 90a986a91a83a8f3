#!/usr/bin/env bash
# Single-threaded decode time and peak memory of Ventrix side by side with libde265 and ffmpeg.
# Makes two streams into a scratch directory when they are missing (x265 random access, crf 28,
# MD5 picture hash SEI; the commands are in bench/streams.txt):
#   s1080.hevc  1920x1080, 60 frames
#   s240.hevc   416x240, 300 frames
# and decodes each with, in turn per round (so a load on the machine hits all alike):
#   Ventrix -b S                                       (hash checking on, the default)
#   Ventrix -b S --SEIDecodedPictureHash=0             (hash checking off)
#   libde265-dec265 -t 0 -q S                          (libde265, no threads, its SIMD)
#   libde265-dec265 -t 0 -q -c S                       (the same checking the MD5 SEI, as Ventrix does)
#   ffmpeg -threads 1 -i S -f null -                   (ffmpeg with its SIMD)
#   ffmpeg -threads 1 -cpuflags 0 -i S -f null -       (ffmpeg plain C)
# It prints per decoder the median user time, the median wall time, the ratios of Ventrix's
# median user time (with and without the hash check) to it and the peak RSS (largest over
# the rounds), through /usr/bin/time.
# Usage: bench/bench_decoders.sh [BUILD_DIR] [SCRATCH_DIR] [ROUNDS]   (ROUNDS default 5)
# A benchmark, not a test: nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
scratch="${2:-${TMPDIR:-/tmp}/ventrix-bench}"
rounds="${3:-5}"
decoder="$(pwd)/$build/bin/Ventrix"
[ -x "$decoder" ] || { echo "no decoder at $decoder (build first)" >&2; exit 2; }
for tool in ffmpeg x265 libde265-dec265 /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed" >&2; exit 2; }
done
mkdir -p "$scratch"

# make_stream NAME WIDTH HEIGHT FRAMES: the testsrc2 pattern coded by x265 (bench/streams.txt)
make_stream() {
  local name=$1 w=$2 h=$3 n=$4
  [ -s "$scratch/$name" ] && return 0
  echo "making $scratch/$name"
  ( cd "$scratch" &&
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=${w}x${h}:rate=30" -frames:v "$n" \
      -pix_fmt yuv420p -f rawvideo src.yuv &&
    x265 --input src.yuv --input-res "${w}x${h}" --fps 30 --frames "$n" --preset medium --crf 28 \
      --hash 1 -o "$name" >/dev/null 2>&1 &&
    rm -f src.yuv )
}
make_stream s1080.hevc 1920 1080 60
make_stream s240.hevc 416 240 300

names=("Ventrix (MD5 checked)" "libde265-dec265 -t 0" "ffmpeg -threads 1" "ffmpeg -threads 1 -cpuflags 0"
  "libde265-dec265 -t 0 -c" "Ventrix (no hash check)")
# decoder_command INDEX STREAM: sets cmd to the command line of decoder INDEX on STREAM
decoder_command() {
  case $1 in
    0) cmd=("$decoder" -b "$2") ;;
    1) cmd=(libde265-dec265 -t 0 -q "$2") ;;
    2) cmd=(ffmpeg -nostdin -loglevel error -threads 1 -i "$2" -f null -) ;;
    3) cmd=(ffmpeg -nostdin -loglevel error -threads 1 -cpuflags 0 -i "$2" -f null -) ;;
    4) cmd=(libde265-dec265 -t 0 -q -c "$2") ;;
    5) cmd=("$decoder" -b "$2" --SEIDecodedPictureHash=0) ;;
  esac
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

for stream in s1080.hevc s240.hevc; do
  tf=$(mktemp)
  declare -A user=() wall=() rss=()
  for ((r = 0; r < rounds; r++)); do
    for i in 0 1 2 3 4 5; do
      decoder_command "$i" "$scratch/$stream"
      /usr/bin/time -o "$tf" -f '%U %e %M' "${cmd[@]}" >/dev/null 2>&1 ||
        echo "warning: ${names[$i]} failed on $stream" >&2
      read -r u e m < <(tail -1 "$tf")
      user[$i]+="$u "
      wall[$i]+="$e "
      if [ -z "${rss[$i]:-}" ] || [ "$m" -gt "${rss[$i]}" ]; then rss[$i]=$m; fi
    done
  done
  rm -f "$tf"
  echo "== $stream ($rounds rounds, decoders alternating)"
  printf '%-30s %10s %10s %14s %14s %12s\n' decoder user_s wall_s ventrix/this nohash/this peak_rss_MB
  vu=$(tr ' ' '\n' <<<"${user[0]}" | grep . | median)
  nu=$(tr ' ' '\n' <<<"${user[5]}" | grep . | median)
  for i in 0 1 2 3 4 5; do
    mu=$(tr ' ' '\n' <<<"${user[$i]}" | grep . | median)
    me=$(tr ' ' '\n' <<<"${wall[$i]}" | grep . | median)
    printf '%-30s %10.2f %10.2f %14.2f %14.2f %12.1f\n' "${names[$i]}" "$mu" "$me" \
      "$(awk "BEGIN{print ($mu > 0) ? $vu / $mu : 0}")" "$(awk "BEGIN{print ($mu > 0) ? $nu / $mu : 0}")" \
      "$(awk "BEGIN{print ${rss[$i]} / 1024}")"
  done
  unset user wall rss
done
