#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets of fuzz/ in the sanitized build of
# scripts/builds.sh (clang 14; after scripts/test.sh they are built already)
# and runs each one for a fixed number of inputs (default 20000; a number,
# not a time, so that CI gives the same verdict on a slow machine) on a
# fresh copy of its seed corpus, with a fixed seed. Fails when any target
# finds something; the input that shows it is kept in
# build/sanitize/findings/.
#
#   scripts/fuzz.sh            # what CI runs
#   scripts/fuzz.sh 1000000    # a long run
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages "${sanitizer_packages[@]}"
. scripts/builds.sh
runs=${1:-20000}
build=$sanitized_build

configure_sanitized_build >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_all >/dev/null

rm -rf "$build/run" "$build/findings"
mkdir -p "$build/findings"
failed=()
for corpus in fuzz/corpus/*/; do
  what=$(basename "$corpus")
  work=$build/run/$what
  mkdir -p "$work"
  cp "$corpus"* "$work/"
  log=$build/run/$what.log
  start=$SECONDS
  if "$build/fuzz/fuzz_$what" -runs="$runs" -seed=1 -max_len=4096 \
      -artifact_prefix="$build/findings/$what-" "$work" >"$log" 2>&1; then
    echo "fuzz_$what: $runs inputs, no finding ($((SECONDS - start)) s)"
  else
    echo "fuzz_$what: FINDING, see $log and $build/findings/" >&2
    grep -E 'check failed|ERROR|SUMMARY' "$log" | head -5 >&2 || true
    failed+=("$what")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets with findings: ${failed[*]}" >&2
  exit 1
fi
echo "Every fuzz target ran $runs inputs without a finding."
