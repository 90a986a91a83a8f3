#!/usr/bin/env bash
# Set up, build, and decode the bundled sample stream.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh build

sample=tests/streams/intra_nofilt_ctu64_md5.hevc
echo
echo "Decoding $sample into build/sample.yuv"
build/bin/Ventrix -b "$sample" -o build/sample.yuv
