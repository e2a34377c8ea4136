#!/usr/bin/env bash
# Builds everything and runs every test, twice: an optimised build, and a
# debug build under AddressSanitizer and UndefinedBehaviorSanitizer. Warnings
# fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_variant() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_CXX_FLAGS=-Werror "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

run_variant build/test-plain -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_SANITIZE=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_variant build/test-sanitize -DCMAKE_BUILD_TYPE=Debug -DZT_SANITIZE=ON
echo "All tests passed (plain and sanitized builds)."
