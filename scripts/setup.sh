#!/usr/bin/env bash
# Installs what the build needs (Debian 12 packages) when it is missing.
set -euo pipefail

PACKAGES=(cmake ninja-build g++ make pkg-config libmd-dev libopencv-dev googletest libgtest-dev libgmock-dev clang-format)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
