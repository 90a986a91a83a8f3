#!/usr/bin/env bash
# Remakes tests/streams-3d: writes every fixture with streamgen, decodes it with Ventrix
# (twice, and in the sanitizer build when one is given), checks the MV-HEVC streams against
# libavcodec (node-av, FFmpeg 8.1) view by view and their base layers against libde265,
# and writes MANIFEST.tsv (MD5 of each layer's output) and FAULTS.tsv (how each
# fault-injected stream ends). The tests need none of these tools.
#
# usage: tests/tools/streamgen/make_fixtures.sh BUILD [SANITIZE_BUILD]
#   NODE_AV: a directory with node_modules/node-av (npm install node-av), default
#   ../streams3d-scratch next to the repository (the MV-HEVC check needs it).
#   ONLY: an extended regular expression; only the streams whose names match are made
#   (their rows alone go into the manifests).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=$(cd "$1" && pwd)
SAN=${2:+$(cd "$2" && pwd)}
NODE_AV=${NODE_AV:-$ROOT/../streams3d-scratch}
OUT=$ROOT/tests/streams-3d
GEN=$BUILD/bin/streamgen
DEC=$BUILD/bin/Ventrix
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# name seed: the fixtures decoded to the end, then the fault injections.
FIXTURES="mv-p 1
mv-ra 1
mv-64 1
3d-subpu8 1
3d-subpu16 1
3d-subpu32 1
3d-skip-subpu8 1
3d-skip-subpu16 1"
FIXTURES=$(echo "$FIXTURES" | grep -E "${ONLY:-.}" || true)
FAULTS="3d-subpu8-fault-no-depth 1
3d-subpu8-fault-no-depth-layers 1
3d-subpu16-fault-no-texture 1
3d-subpu8-fault-camera 1
3d-subpu16-fault-camera 1
3d-subpu8-fault-camera-precision 1
3d-subpu16-fault-camera-32bit 1
3d-subpu8-fault-subpu64 1
3d-subpu32-fault-subpu-huge 1
3d-subpu8-fault-dlt-one 1
3d-subpu8-fault-wedgelet-split 1
mv-p-fault-early-end 1
mv-p-fault-trailing-bytes 1"
FAULTS=$(echo "$FAULTS" | grep -E "${ONLY:-.}" || true)

decode() {  # stream dir decoder -> status
  mkdir -p "$2"
  set +e
  "$3" -b "$1" -o "$2/out.yuv" > "$2/stdout.txt" 2> "$2/stderr.txt"
  local st=$?
  set -e
  echo $st
}

{
  echo "# Made by: tests/tools/streamgen/make_fixtures.sh build build-sanitize"
  echo "# Every stream of MANIFEST.tsv decoded twice and in the sanitizer build to the same output, with"
  echo "# no warning; the MV-HEVC (mv-*) layers equal libavcodec 8.1's views (node-av, view_ids -1,"
  echo "# tests/tools/streamgen/mvhevc_oracle.mjs) and their base layers libde265's output."
  echo "# <name>.tools.txt: what streamgen printed (the coding units of each tool, per layer)."
  echo "# The streamgen command of each stream:"
  echo "$FIXTURES"$'\n'"$FAULTS" | while read -r name seed; do
    [ -n "$name" ] || continue
    echo "build/bin/streamgen --preset $name --seed $seed -o tests/streams-3d/$name.265"
  done
} > "$OUT/COMMANDS.txt"

printf "file\tnuh_layer_id\tview_id\tdepth\tframes\tyuv_md5\toracle\n" > "$OUT/MANIFEST.tsv"
echo "$FIXTURES" | while read -r name seed; do
  [ -n "$name" ] || continue
  "$GEN" --preset "$name" --seed "$seed" -o "$OUT/$name.265" > "$TMP/$name.gen"
  cp "$TMP/$name.gen" "$OUT/$name.tools.txt"
  st=$(decode "$OUT/$name.265" "$TMP/$name.a" "$DEC")
  [ "$st" = 0 ] || { echo "$name: Ventrix status $st"; cat "$TMP/$name.a/stderr.txt"; exit 1; }
  ! grep -q Warning "$TMP/$name.a/stdout.txt" || { echo "$name: $(grep Warning "$TMP/$name.a/stdout.txt")"; exit 1; }
  st=$(decode "$OUT/$name.265" "$TMP/$name.b" "$DEC")
  if [ -n "$SAN" ]; then st=$(decode "$OUT/$name.265" "$TMP/$name.s" "$SAN/bin/Ventrix"); fi
  [ "$st" = 0 ] || { echo "$name: second or sanitizer run status $st"; exit 1; }
  oracle=-
  if [[ $name == mv-* ]]; then
    # ES modules resolve node-av next to the script: run a copy inside NODE_AV.
    cp "$ROOT/tests/tools/streamgen/mvhevc_oracle.mjs" "$NODE_AV/mvhevc_oracle.mjs"
    node "$NODE_AV/mvhevc_oracle.mjs" "$OUT/$name.265" "$TMP/$name.ff" > "$TMP/$name.fflog" 2>/dev/null
    libde265-dec265 -q -o "$TMP/$name.de265.yuv" "$OUT/$name.265" > /dev/null 2>&1
    oracle=libavcodec-8.1
  fi
  grep '^layer ' "$TMP/$name.gen" | while read -r _ id _ _ _ _ _ vid kind; do
    id=${id%:}; vid=${vid%,}
    yuv="$TMP/$name.a/out_$id.yuv"
    md5=$(md5sum < "$yuv" | cut -c1-32)
    cmp -s "$yuv" "$TMP/$name.b/out_$id.yuv" || { echo "$name layer $id: second run differs"; exit 1; }
    [ -z "$SAN" ] || cmp -s "$yuv" "$TMP/$name.s/out_$id.yuv" || { echo "$name layer $id: sanitizer build differs"; exit 1; }
    if [ "$oracle" != - ]; then
      cmp -s "$yuv" "$TMP/$name.ff_view$vid.yuv" || { echo "$name layer $id: libavcodec view $vid differs"; exit 1; }
      if [ "$id" = 0 ]; then
        cmp -s "$yuv" "$TMP/$name.de265.yuv" || { echo "$name layer 0: libde265 differs"; exit 1; }
      fi
    fi
    size=$(sed -n 's/^size: //p' "$TMP/$name.gen")
    frames=$(($(stat -c %s "$yuv") / (${size%x*} * ${size#*x} * 3 / 2)))
    checked=$oracle
    [ "$oracle" = - ] || [ "$id" != 0 ] || checked="$oracle,libde265"
    printf "%s.265\t%s\t%s\t%s\t%s\t%s\t%s\n" "$name" "$id" "$vid" "$([ "$kind" = depth ] && echo 1 || echo 0)" \
      "$frames" "$md5" "$checked"
  done >> "$OUT/MANIFEST.tsv"
done

printf "file\tstatus\texpect\n" > "$OUT/FAULTS.tsv"
echo "$FAULTS" | while read -r name seed; do
  [ -n "$name" ] || continue
  "$GEN" --preset "$name" --seed "$seed" -o "$OUT/$name.265" > /dev/null
  st=$(decode "$OUT/$name.265" "$TMP/$name.a" "$DEC")
  if [ -n "$SAN" ]; then
    ss=$(decode "$OUT/$name.265" "$TMP/$name.s" "$SAN/bin/Ventrix")
    [ "$ss" = "$st" ] || { echo "$name: sanitizer build status $ss, release $st"; exit 1; }
  fi
  case $st in
    0) expect=$( (grep -o 'Warning: [^(]*' "$TMP/$name.a/stdout.txt" || true) | head -1 | sed 's/ *$//') ;;
    2) expect=$( (grep -o 'check failed: .*' "$TMP/$name.a/stderr.txt" || true) | head -1 | sed 's/ (.*//') ;;
    *) echo "$name: status $st"; cat "$TMP/$name.a/stderr.txt"; exit 1 ;;
  esac
  printf "%s.265\t%s\t%s\n" "$name" "$st" "${expect:--}" >> "$OUT/FAULTS.tsv"
done
echo "tests/streams-3d remade"
