#!/usr/bin/env bash
# Builds the programs and their tests and runs every test, in two builds: a
# plain one optimised as the Debian package is (-O2, no NDEBUG), and one
# under AddressSanitizer and UndefinedBehaviorSanitizer (-O0). Warnings fail
# the build. Neither build holds the benchmark's helper, and neither carries
# full debugging information, which costs a third of the compile time of the
# test code: the sanitized build keeps line tables (-g1) for its reports. In
# both, the tests' own code is compiled unoptimised, with GoogleTest's header
# parsed once (ZT_FAST_TEST_BUILD); the code under test keeps the flags above.
# For a debugger, configure a build of your own with -DCMAKE_BUILD_TYPE=Debug.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

run_variant() {
  local dir=$1 flags=$2
  shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$flags -Werror" \
    -DZT_BUILD_TESTS=ON -DZT_BUILD_BENCHMARKS=OFF -DZT_FAST_TEST_BUILD=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

run_variant build/test-plain "-O2" -DZT_SANITIZE=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_variant build/test-sanitize "-O0 -g1" -DZT_SANITIZE=ON
echo "All tests passed (plain and sanitized builds)."
