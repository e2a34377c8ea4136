# SPDX-License-Identifier: Apache-2.0
# The builds that scripts/test.sh and scripts/fuzz.sh share; sourced by both.
#
# The sanitized build is built by clang 14 with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage (-O1, line tables for
# the reports), so that one build runs every test under the sanitizers and
# holds the fuzz targets: the libraries are compiled once for both.
sanitized_build=build/sanitize

# configure_sanitized_build [cmake option...]
configure_sanitized_build() {
  cmake -S . -B "$sanitized_build" -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only -Werror" \
    -DZT_FUZZ=ON "${test_build_options[@]}" "$@"
}

# The options of every test build: the tests built and run as whole
# executables, the tests' own code unoptimised with GoogleTest's header
# precompiled, no benchmark helper, and each target's sources compiled as
# one unit (CMake's unity build).
test_build_options=(-DZT_BUILD_TESTS=ON -DZT_TEST_EACH_CASE=OFF
  -DZT_FAST_TEST_BUILD=ON -DZT_BUILD_BENCHMARKS=OFF -DCMAKE_UNITY_BUILD=ON)

# print_skip_reasons <build folder>: for each test of the last ctest run in
# that build that said why it skipped (a line "SKIPPED: <why>", which CTest
# keeps in its log only), "<test>: skipped: <why>".
print_skip_reasons() {
  awk '/^[0-9]+\/[0-9]+ Test: / { test = $3 }
       /^SKIPPED: / { sub(/^SKIPPED: /, ""); print test ": skipped: " $0 }' \
    "$1/Testing/Temporary/LastTest.log"
}
