#!/usr/bin/env bash
# Fuzz the Ventrix decoder with AFL++ on an AddressSanitizer + UndefinedBehaviorSanitizer build.
#
# usage: fuzz/run_fuzz.sh [MINUTES]        (default 30)
#
# Environment:
#   FUZZ_JOBS        number of afl-fuzz instances (default 4: one main, the rest secondaries)
#   FUZZ_BUILD       build directory of the instrumented decoder (default build-fuzz)
#   FUZZ_OUT         afl-fuzz output directory (default $FUZZ_BUILD/afl-out)
#   FUZZ_TIMEOUT_MS  time limit of one run; longer is a hang (default 3000)
#   FUZZ_SEED_BYTES  size bound of a seed cut from a corpus stream (default 3000)
#   FUZZ_SEED_BYTES_3D  the same for the fixtures of tests/streams-3d (default 8000: whole)
#   FUZZ_RESUME=1    continue in an existing FUZZ_OUT instead of starting afresh
#
# Ventrix ending with status 0, 1 or 2 is normal: status 2 is the decoder's orderly
# error on a stream that breaks the standard. A signal, a sanitizer report (which
# aborts), a run over the time limit or an allocation over the sanitizer's bounds
# (see sanitizer_env.sh) is a finding. Findings land in $FUZZ_OUT/*/crashes and
# $FUZZ_OUT/*/hangs; fuzz/triage.sh replays them with stacks.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
MINUTES=${1:-30}
JOBS=${FUZZ_JOBS:-4}
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
OUT=${FUZZ_OUT:-$BUILD/afl-out}
TIMEOUT_MS=${FUZZ_TIMEOUT_MS:-3000}
SEED_BYTES=${FUZZ_SEED_BYTES:-3000}
SEED_BYTES_3D=${FUZZ_SEED_BYTES_3D:-8000}

# 1. AFL++ (Debian package afl++), only for fuzzing.
if ! command -v afl-fuzz >/dev/null || ! command -v afl-clang-fast++ >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update
  $SUDO apt-get install -y afl++
fi

# 2. The decoder, instrumented by afl-clang-fast with ASan + UBSan (VENTRIX_SANITIZE).
CC=afl-clang-fast CXX=afl-clang-fast++ cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVENTRIX_SANITIZE=ON -DVENTRIX_BUILD_TESTS=OFF >/dev/null
ninja -C "$BUILD" Ventrix
BIN="$BUILD/bin/Ventrix"

source "$ROOT/fuzz/sanitizer_env.sh"
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1

# 3. Seeds: heads of the smallest corpus streams (single-layer, multi-layer and the
# small fixtures), cut at NAL unit boundaries, plus every kept regression input;
# trimmed to a set with the same coverage by afl-cmin.
RAW="$BUILD/seeds-raw"
SEEDS="$BUILD/seeds"
rm -rf "$RAW" "$SEEDS"
mkdir -p "$RAW"
mapfile -t STREAMS < <(ls -S "$ROOT"/tests/streams/*.hevc | tail -n 16)
STREAMS+=("$ROOT"/tests/streams-multilayer/*.265 "$ROOT"/tests/data/eos/*.hevc "$ROOT"/tests/data/paramsets/*.265)
python3 "$ROOT/fuzz/make_seeds.py" "$RAW" "$SEED_BYTES" "${STREAMS[@]}"
# The test stream writer's fixtures whole: their 3D coding tools are in the pictures after
# the first access unit.
python3 "$ROOT/fuzz/make_seeds.py" "$RAW" "$SEED_BYTES_3D" "$ROOT"/tests/streams-3d/*.265
if compgen -G "$ROOT/tests/data/fuzz-regressions/*.bin" >/dev/null; then
  cp "$ROOT"/tests/data/fuzz-regressions/*.bin "$RAW"/
fi
if ! afl-cmin -i "$RAW" -o "$SEEDS" -m none -t "$TIMEOUT_MS" -- "$BIN" -b @@ >"$BUILD/afl-cmin.log" 2>&1; then
  echo "afl-cmin failed (see $BUILD/afl-cmin.log); using every seed" >&2
  rm -rf "$SEEDS"
  cp -r "$RAW" "$SEEDS"
fi
echo "seeds: $(ls "$SEEDS" | wc -l) of $(ls "$RAW" | wc -l)"

# 4. Fuzz.
if [ "${FUZZ_RESUME:-0}" != 1 ] && [ -d "$OUT" ]; then
  mv "$OUT" "$OUT.$(date +%Y%m%d-%H%M%S)"
fi
mkdir -p "$OUT"
SECONDS_TOTAL=$((MINUTES * 60))
COMMON=(-m none -t "$TIMEOUT_MS" -V "$SECONDS_TOTAL" -x "$ROOT/fuzz/hevc.dict" -o "$OUT")
pids=()
for i in $(seq 1 "$JOBS"); do
  if [ "$i" = 1 ]; then name=main role=-M; else name=s$i role=-S; fi
  # An instance resumes from its own queue when it has one (FUZZ_RESUME=1).
  input="$SEEDS"
  [ -d "$OUT/$name/queue" ] && input=-
  afl-fuzz -i "$input" "${COMMON[@]}" "$role" "$name" -- "$BIN" -b @@ >"$OUT/$name.log" 2>&1 &
  pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null; exit 130' INT TERM
echo "fuzzing for $MINUTES minutes with $JOBS instances into $OUT"
for p in "${pids[@]}"; do wait "$p" || true; done

# 5. Figures.
"$ROOT/fuzz/figures.sh" "$OUT"
