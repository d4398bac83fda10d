#!/usr/bin/env bash
# Installs what the build needs, builds the program and runs it with the given
# arguments (for example: scripts/run.sh roms/game.zip -window).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DVELMORANTE_TESTS=OFF >/dev/null
cmake --build build/app -j "$(nproc)"

if [ -x build/app/Src/Frontend/velmorante ]; then
  exec build/app/Src/Frontend/velmorante "$@"
else
  echo "The program was not built." >&2
  exit 1
fi
