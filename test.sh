#!/usr/bin/env bash
# Set up, build, and run every test: the normal build, then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer (skip that with --no-sanitize).
set -euo pipefail
cd "$(dirname "$0")"
sanitize=1
for a in "$@"; do
  case "$a" in
    --no-sanitize) sanitize=0 ;;
    *) echo "usage: ./test.sh [--no-sanitize]" >&2; exit 2 ;;
  esac
done

scripts/setup.sh
jobs=$(nproc)

scripts/format.sh --check

scripts/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "$sanitize" -eq 1 ]; then
  echo
  echo "Sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer)"
  BUILD_TYPE=RelWithDebInfo scripts/build.sh build-sanitize -DVENTRIX_SANITIZE=ON
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi
