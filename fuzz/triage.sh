#!/usr/bin/env bash
# Replay every crash and hang found by afl-fuzz on the sanitizer build and print
# what happened: the exit status or signal, and the sanitizer report with its stack.
#
# usage: fuzz/triage.sh [AFL_OUT | FILE...]   (default build-fuzz/afl-out)
# Environment: FUZZ_BUILD (default build-fuzz), FUZZ_TIMEOUT_S (default 10).
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FUZZ_BUILD:-$ROOT/build-fuzz}
BIN="$BUILD/bin/Ventrix"
LIMIT=${FUZZ_TIMEOUT_S:-10}
[ -x "$BIN" ] || { echo "no decoder at $BIN: run fuzz/run_fuzz.sh first" >&2; exit 1; }

VENTRIX_SYMBOLIZE=1
source "$ROOT/fuzz/sanitizer_env.sh"

inputs=()
if [ $# -eq 0 ] || [ -d "$1" ]; then
  OUT=${1:-$BUILD/afl-out}
  mapfile -t inputs < <(find "$OUT" \( -path '*/crashes*/id:*' -o -path '*/hangs*/id:*' \) -type f | sort)
else
  inputs=("$@")
fi
echo "${#inputs[@]} input(s)"

findings=0
for f in "${inputs[@]}"; do
  err=$(mktemp)
  start=$(date +%s%N)
  timeout -s KILL "$LIMIT" "$BIN" -b "$f" >/dev/null 2>"$err"
  rc=$?
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  if [ $rc -eq 137 ]; then
    verdict="HANG (over ${LIMIT}s)"
  elif [ $rc -gt 128 ]; then
    verdict="SIGNAL $((rc - 128))"
  elif grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error:' -e 'ERROR: LeakSanitizer' "$err"; then
    verdict="SANITIZER (status $rc)"
  else
    verdict="ok (status $rc)"
  fi
  echo "=== $f: $verdict, ${ms} ms"
  case $verdict in
    ok*) tail -n 2 "$err" ;;
    *) findings=$((findings + 1))
       grep -E -A 40 'ERROR: AddressSanitizer|runtime error:|SUMMARY' "$err" | grep -E '^ *#|ERROR|runtime error|SUMMARY' | head -n 30
       [ -s "$err" ] || true ;;
  esac
  rm -f "$err"
done
echo "$findings of ${#inputs[@]} input(s) still fail"
[ "$findings" -eq 0 ]
