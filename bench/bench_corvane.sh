#!/usr/bin/env bash
# Frames per second and peak RSS of Corvane's two engines at 1024x768, one process each.
# The scene is the Middlebury Cones pair of tests/data/view-synthesis (im2 and im6 with
# their disparity maps, unknown disparities filled as the tests fill them) scaled up to
# 1024x768 with ffmpeg, the same frame repeated FRAMES times (default 30), made once into
# SCRATCH_DIR (default /tmp/corvane-bench). Each engine
# runs RUNS times (default 5) with the default parameters (Precision 2, MergingOption 2);
# a run's frames/s is FRAMES over the sum of its per-frame times (the "->End" figures:
# processor time from reading a frame to writing the result), and the figure printed is
# the median over the runs, with the slowest and fastest run beside it. Peak RSS is the
# largest "maximum resident set size" of the runs (/usr/bin/time).
# Usage: bench/bench_corvane.sh [BUILD_DIR or Corvane binary] [SCRATCH_DIR] [FRAMES] [RUNS]
# A benchmark, not a test: nothing here passes or fails.
set -euo pipefail
cd "$(dirname "$0")/.."
target="${1:-build}"
scratch="${2:-${TMPDIR:-/tmp}/corvane-bench}"
frames="${3:-30}"
runs="${4:-5}"
if [ -d "$target" ]; then corvane="$target/bin/Corvane"; else corvane="$target"; fi
[ -x "$corvane" ] || { echo "no Corvane at $corvane (build first)" >&2; exit 2; }
for tool in ffmpeg python3 /usr/bin/time awk; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed" >&2; exit 2; }
done
corvane="$(cd "$(dirname "$corvane")" && pwd)/$(basename "$corvane")"
cones="$PWD/tests/data/view-synthesis/middlebury2003-quartersize/cones"
fill="$PWD/examples/cones/fill_disparity.py"
W=1024
H=768
mkdir -p "$scratch"
cd "$scratch"

# make_texture PNG OUT: the view scaled to WxH, 8-bit YUV 4:2:0, FRAMES times.
make_texture() {
  ffmpeg -nostdin -loglevel error -y -i "$1" -vf "scale=${W}:${H}:flags=bicubic" -pix_fmt yuv420p \
    -f rawvideo one.yuv
  : >"$2"
  for _ in $(seq "$frames"); do cat one.yuv >>"$2"; done
  rm -f one.yuv
}
# make_depth PNG OUT: the disparity map (disparity x 4) with its unknown samples (0)
# filled from the farther of their known neighbours in the row (as the tests do), scaled
# to WxH without new levels, as the luma plane of a 4:2:0 frame with neutral chroma,
# FRAMES times.
make_depth() {
  ffmpeg -nostdin -loglevel error -y -i "$1" -pix_fmt gray -f rawvideo small.y
  python3 "$fill" small.y small.y 450
  ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt gray -s 450x375 -i small.y \
    -vf "scale=${W}:${H}:flags=neighbor" -pix_fmt gray -f rawvideo one.y
  rm -f small.y
  head -c $((W * H / 2)) /dev/zero | tr '\0' '\200' >>one.y
  : >"$2"
  for _ in $(seq "$frames"); do cat one.y >>"$2"; done
  rm -f one.y
}

stamp="scene-${W}x${H}-${frames}-filled"
if [ ! -f "$stamp" ]; then
  echo "making the ${W}x${H} scene of $frames frames in $scratch"
  make_texture "$cones/im2.png" left.yuv
  make_texture "$cones/im6.png" right.yuv
  make_depth "$cones/disp2.png" left_depth.yuv
  make_depth "$cones/disp6.png" right_depth.yuv
  rm -f scene-*
  : >"$stamp"
fi

# Level d stands for 1 / ((d/255)(1/100 - 1/1000) + 1/1000); with these cameras a level is
# the Middlebury value, disparity x 4 between im2 and im6 at 450 samples a row, so that the
# disparity towards the middle view is level / 8 x W / 450.
awk -v W="$W" 'function block(name, f, cx, t) {
    printf "%s\n%.10f 0 %.10f\n0 %.10f 384\n0 0 1\n0\n0\n1 0 0 %.10f\n0 1 0 0\n0 0 1 0\n\n", name, f, cx, f, t
  }
  BEGIN {
    f = 1000 * W / 450; b = 255 / (8 * 1000 * (1 / 100 - 1 / 1000)); c = f * b / 1000
    block("left", f, 500, 0); block("virtual", f, 500 + c, b); block("right", f, 500 + 2 * c, 2 * b)
  }' >cam.txt
cat >params.cfg <<EOF
SourceWidth $W
SourceHeight $H
TotalNumberOfFrames $frames
LeftNearestDepthValue 100
LeftFarthestDepthValue 1000
RightNearestDepthValue 100
RightFarthestDepthValue 1000
CameraParameterFile cam.txt
LeftCameraName left
VirtualCameraName virtual
RightCameraName right
LeftViewImageName left.yuv
RightViewImageName right.yuv
LeftDepthMapName left_depth.yuv
RightDepthMapName right_depth.yuv
OutputVirtualViewImageName out.yuv
EOF

# bench NAME ARGS...: median, slowest and fastest frames/s over the runs, and peak RSS.
bench() {
  local name="$1" fps="" rss=0 m
  shift
  for _ in $(seq "$runs"); do
    /usr/bin/time -o time.txt -f '%M' "$corvane" params.cfg "$@" >log.txt 2>err.txt || {
      echo "$name: Corvane failed" >&2
      cat err.txt >&2
      return 1
    }
    fps="$fps $(awk -v n="$frames" -F'[()]' '/->End/ { s += $2 + 0; k++ }
      END { if (k != n || s <= 0) print "nan"; else printf "%.2f", n / s }' log.txt)"
    m=$(tail -1 time.txt)
    [ "$m" -gt "$rss" ] && rss=$m
  done
  echo "$fps" | tr ' ' '\n' | grep . | sort -g | awk -v name="$name" -v rss="$rss" '
    { v[NR] = $1 }
    END {
      med = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%-34s %8.2f frames/s (median of %d; %.2f .. %.2f)   peak RSS %6.1f MB\n",
        name, med, NR, v[1], v[NR], rss / 1024
    }'
}

echo "Corvane $corvane, ${W}x${H}, $frames frames, $runs runs per engine"
bench "1D engine (SynthesisMode 1)" SynthesisMode=1
bench "general engine (SynthesisMode 0)" SynthesisMode=0
