#!/usr/bin/env bash
# Installs what the build needs, builds the program and runs it with the given
# arguments (for example: scripts/run.sh roms/game.zip -window).
#
# Without arguments it runs the demo game that the build assembles (Demo/),
# with its own game definitions and its own settings, in its own working
# folder build/app/demo-run (NVRAM and save states are kept there); the
# user's Config/Velmorante.ini is neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DVELMORANTE_TESTS=OFF >/dev/null
cmake --build build/app -j "$(nproc)"

program=build/app/Src/Frontend/velmorante
if [ ! -x "$program" ]; then
  echo "The program was not built." >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  exec "$program" "$@"
fi

if [ ! -f build/app/Demo/demo.zip ]; then
  echo "The demo game was not built (the PowerPC and m68k binutils are missing)." >&2
  exit 1
fi
root=$(pwd)
run=build/app/demo-run
mkdir -p "$run/Config" "$run/Assets" "$run/NVRAM" "$run/Saves"
# The demo's settings are taken again when they are newer than the copy.
cp -u Demo/Velmorante.ini "$run/Config/Velmorante.ini"
cp -u Assets/*.bmp "$run/Assets/"
cd "$run"
exec "$root/$program" "$root/build/app/Demo/demo.zip" "-game-xml-file=$root/Demo/Games.xml"
