#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test:
# first an optimised build, then (unless VELMORANTE_NO_SANITIZE=1) a build with
# AddressSanitizer and UndefinedBehaviorSanitizer running the same tests, and
# (unless VELMORANTE_NO_SANITIZE=1 or VELMORANTE_NO_TSAN=1) a ThreadSanitizer
# build of the board and front-end tests; then (unless VELMORANTE_NO_WINDOWS=1)
# the Windows build with every test under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS=$(nproc)

run_pass() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DVELMORANTE_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
  (cd "$dir" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

echo "=== Optimised build and tests ==="
run_pass build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo

if [ "${VELMORANTE_NO_SANITIZE:-0}" != "1" ]; then
  echo "=== AddressSanitizer + UndefinedBehaviorSanitizer build and tests ==="
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export VELMORANTE_SANITIZED=1
  run_pass build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVELMORANTE_SANITIZE=ON
fi

# ThreadSanitizer over the tests that run the board's threads: the board and
# front-end tests. Their fake renderer takes no lock that a real renderer
# would not take, so a renderer call from a board thread is a reported race.
if [ "${VELMORANTE_NO_SANITIZE:-0}" != "1" ] && [ "${VELMORANTE_NO_TSAN:-0}" != "1" ]; then
  echo "=== ThreadSanitizer build and board and front-end tests ==="
  tsan_targets=(board_tests frontend_tests frontend_statefile_tests frontend_runloop_tests screenshot_tests
                winoutputs_tests)
  cmake -S . -B build/tsan -DVELMORANTE_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORANTE_TSAN=ON >/dev/null
  cmake --build build/tsan -j "$JOBS" --target "${tsan_targets[@]}"
  for dir in Tests/Model3 Tests/Frontend; do
    # Only the targets built above have tests here; the others' placeholders
    # are left out.
    (cd "build/tsan/$dir" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
       ctest --output-on-failure -j "$JOBS" --timeout 600 -E "_NOT_BUILT$")
  done
fi

# Windows: the program and every test cross-built with mingw-w64 and run
# under Wine (scripts/build-windows.sh); a test that cannot run there skips
# with its reason, listed at the end of the pass.
if [ "${VELMORANTE_NO_WINDOWS:-0}" != "1" ]; then
  echo "=== Windows cross build and tests under Wine ==="
  (unset ASAN_OPTIONS UBSAN_OPTIONS VELMORANTE_SANITIZED; bash scripts/build-windows.sh --run-tests)
fi
