#!/usr/bin/env bash
# Installs every Debian package needed to build Velmorante and run its tests;
# with --benchmarks also what the benchmark programs compare against.
# Does nothing for packages that are already present.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config
  # libraries
  libsdl2-dev libsdl2-net-dev zlib1g-dev libminizip-dev libtinyxml2-dev
  libglew-dev libmpg123-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  xvfb xauth libgl1-mesa-dri
  # assemblers for the end-to-end test programs
  binutils-powerpc-linux-gnu binutils-m68k-linux-gnu z80asm
)
if [ "${1:-}" = "--benchmarks" ]; then
  # qemu-ppc runs the PowerPC benchmark kernels side by side with our core.
  PACKAGES+=(qemu-user)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
