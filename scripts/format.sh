#!/usr/bin/env bash
# Formats every C++ source and test file with the repository's .clang-format;
# scripts/format.sh --check only reports the files that differ (status 1 when any does).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/ventrix-format-check.$$; then
    grep -o '^[^:]*:' /tmp/ventrix-format-check.$$ | sort -u | sed 's/:$//; s/^/not formatted: /' >&2
    rm -f /tmp/ventrix-format-check.$$
    echo "Run scripts/format.sh to format them." >&2
    exit 1
  fi
  rm -f /tmp/ventrix-format-check.$$
  echo "Formatting: every file follows .clang-format"
else
  clang-format -i "${files[@]}"
fi
