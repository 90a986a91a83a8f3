#!/usr/bin/env bash
# Synthesises the middle view im4 of the Middlebury Cones scene (tests/data/view-synthesis)
# from im2 and im6 with both Corvane engines and prints the luma PSNR of each result
# against the real im4.
#
#   examples/cones/run_cones.sh [WORK_DIR] [CORVANE]
#
# WORK_DIR (default build/cones-example) receives the inputs as raw YUV 4:2:0 (made with
# ffmpeg; unknown disparities, 0 in the maps, take the farther of their known neighbours
# in the row), a copy of cones.cfg and cones_cameras.txt, and the synthesised views
# im4_1d.yuv and im4_general.yuv. CORVANE defaults to build/bin/Corvane.
# Needs ffmpeg and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="${1:-$root/build/cones-example}"
corvane="${2:-$root/build/bin/Corvane}"
cones="$root/tests/data/view-synthesis/middlebury2003-quartersize/cones"
W=450
H=374
[ -x "$corvane" ] || { echo "no Corvane at $corvane: build first (./run.sh or scripts/build.sh build)" >&2; exit 2; }
for tool in ffmpeg python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is needed (Debian: apt-get install $tool)" >&2; exit 2; }
done
corvane="$(cd "$(dirname "$corvane")" && pwd)/$(basename "$corvane")"
mkdir -p "$work"
cd "$work"

# The views as 4:2:0 frames of 450x374 (the last of the 375 rows cropped).
for v in 2 4 6; do
  ffmpeg -nostdin -loglevel error -y -i "$cones/im$v.png" -vf "crop=$W:$H:0:0" -pix_fmt yuv420p \
    -f rawvideo "im$v.yuv"
done
# The disparity maps as depth levels in the luma plane, chroma 128.
for v in 2 6; do
  ffmpeg -nostdin -loglevel error -y -i "$cones/disp$v.png" -vf "crop=$W:$H:0:0" -pix_fmt gray \
    -f rawvideo "disp$v.y"
  python3 "$here/fill_disparity.py" "disp$v.y" "depth$v.yuv" "$W" chroma
  rm -f "disp$v.y"
done
cp "$here/cones.cfg" "$here/cones_cameras.txt" .

# psnr A B: luma PSNR of the first frame of two 450x374 4:2:0 files.
psnr() {
  python3 - "$1" "$2" "$W" "$H" <<'PY'
import math, sys
a, b, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
n = w * h
x, y = open(a, "rb").read(n), open(b, "rb").read(n)
se = sum((p - q) * (p - q) for p, q in zip(x, y))
print("%.2f dB" % (10 * math.log10(255.0 * 255.0 * n / se)) if se else "identical")
PY
}

"$corvane" cones.cfg SynthesisMode=1 OutputVirtualViewImageName=im4_1d.yuv >corvane_1d.log
"$corvane" cones.cfg SynthesisMode=0 OutputVirtualViewImageName=im4_general.yuv >corvane_general.log
echo "Luma PSNR against the real middle view im4 (files in $work):"
echo "  1D engine      (SynthesisMode 1): $(psnr im4_1d.yuv im4.yuv)"
echo "  general engine (SynthesisMode 0): $(psnr im4_general.yuv im4.yuv)"
echo "  im2 unchanged, for comparison:    $(psnr im2.yuv im4.yuv)"
