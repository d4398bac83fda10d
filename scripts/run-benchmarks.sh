#!/usr/bin/env bash
# Installs what the benchmarks need (qemu-user, Google Benchmark), builds the
# benchmark programs and runs the PowerPC kernels on our core side by side
# with qemu-ppc, then the whole board against real time. Both print ratios;
# on a shared machine compare ratios, not absolute figures.
#   scripts/run-benchmarks.sh [cpu]   (pins every run to one CPU, default 2;
#                                      JOBS sets the build's parallel jobs)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --benchmarks

CPU=${1:-2}
DIR=build/benchmarks
cmake -S . -B "$DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANTE_TESTS=OFF -DVELMORANTE_BENCHMARKS=ON >/dev/null
cmake --build "$DIR" -j "${JOBS:-$(nproc)}" --target ppc_kernels board_benchmark

echo "=== PowerPC kernels: our core against qemu-ppc (ratio = ours / qemu-ppc) ==="
taskset -c "$CPU" "$DIR/Benchmarks/PowerPC/ppc_kernels" --rounds 3
echo "=== Whole board, single-threaded, nothing drawn ==="
taskset -c "$CPU" "$DIR/Benchmarks/Board/board_benchmark" 600 --rounds 3 2>/dev/null | grep -E "^(PowerPC| *[0-9]+ MHz)"
