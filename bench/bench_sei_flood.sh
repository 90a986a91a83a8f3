#!/usr/bin/env bash
# Decode time of a stream with N prefix SEI NAL units (one recovery point message each)
# before its first picture, for growing N: the time per unit must stay flat (linear
# total), not grow with N.
#   bench/bench_sei_flood.sh [BUILD_DIR] [SCRATCH_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scratch=${2:-/tmp/ventrix-bench-sei}
mkdir -p "$scratch"
stream=tests/streams/intra_nofilt_ctu64_md5.hevc
printf "%8s %10s %14s\n" units seconds "us per unit"
for n in 25000 50000 100000 200000; do
  python3 - "$stream" "$n" "$scratch/flood_$n.hevc" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
n = int(sys.argv[2])
p = data.find(b"\x00\x00\x01")
while p >= 0 and (data[p + 3] >> 1) & 63 >= 32:
    p = data.find(b"\x00\x00\x01", p + 3)
if data[p - 1] == 0:
    p -= 1
unit = b"\x00\x00\x00\x01\x4e\x01\x06\x01\x90\x80"
open(sys.argv[3], "wb").write(data[:p] + unit * n + data[p:])
PY
  start=$(date +%s.%N)
  "$build/bin/Ventrix" -b "$scratch/flood_$n.hevc" --SEIDecodedPictureHash=0 > /dev/null
  end=$(date +%s.%N)
  awk -v n="$n" -v s="$start" -v e="$end" 'BEGIN { printf "%8d %10.3f %14.2f\n", n, e - s, (e - s) * 1e6 / n }'
done
