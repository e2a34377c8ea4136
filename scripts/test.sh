#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the programs and their tests and runs every test, in two builds: a
# plain one by g++, optimised as the Debian package is (-O2, no NDEBUG), and
# the sanitized one of scripts/builds.sh (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), which also holds the fuzz targets that
# scripts/fuzz.sh runs. Warnings fail the build. Neither build holds the
# benchmark helper, and the plain one carries no debugging information. In
# both, the tests' own code is compiled unoptimised, with GoogleTest's header
# parsed once (ZT_FAST_TEST_BUILD), while the code under test keeps the
# build's flags; the sources of each target are compiled as one unit; each
# test executable runs once, as one CTest test. For a debugger, configure a
# build of your own with -DCMAKE_BUILD_TYPE=Debug.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${test_packages[@]}"
. scripts/builds.sh
jobs=$(nproc)

build_and_test() {
  cmake --build "$1" -j "$jobs"
  local status=0
  ctest --test-dir "$1" -j "$jobs" --output-on-failure || status=$?
  print_skip_reasons "$1"
  return "$status"
}

cmake -S . -B build/test-plain -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="-O2 -Werror" "${test_build_options[@]}"
build_and_test build/test-plain
configure_sanitized_build
ASAN_OPTIONS=abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build_and_test "$sanitized_build"
echo "All tests passed (plain and sanitized builds)."
