#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the C++ end-to-end tests of a build (the CTest tests labelled e2e:
# the GoogleTest executables that start the real programs) held to 1% of
# one core by a CPU quota of a cgroup of its own: 1000 microseconds of CPU
# time in every period of 100000, for the tests and every program they start
# together. A test that orders events by time instead of by what it observes
# fails here. The script makes the cgroup, moves itself into it for the run,
# and removes it afterwards (as root; the cgroup v2 controller "cpu", or the
# cgroup v1 hierarchy of "cpu").
#
#   scripts/one-percent.sh [build folder] [ctest option...]
#                                   (default build/sanitize)
#
# Ends with ctest's status; with 77, after a line saying why, where no CPU
# controller can be had (not root, or no cgroup file system with one).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/sanitize}
[ $# -eq 0 ] || shift
quota=1000    # microseconds of CPU time in each period,
period=100000 # that is 1% of one core
skipped=77

skip() {
  echo "SKIPPED: the end-to-end tests are not run at 1% of a core: $*" >&2
  exit "$skipped"
}

[ -f "$build/CTestTestfile.cmake" ] || {
  echo "$build is no build folder with tests" >&2
  exit 2
}
[ "$(id -u)" -eq 0 ] || skip "making a cgroup needs root"

# The folder of a new cgroup below the first hierarchy that has the CPU
# controller, with the quota written: cgroup v2 where its root offers "cpu",
# else cgroup v1's "cpu" hierarchy.
name=zt-one-percent-$$
group=
why_not_v2="no cgroup v2 file system offers the controller cpu"
v2=$(awk '$3 == "cgroup2" { print $2; exit }' /proc/mounts)
if [ -n "$v2" ] && grep -qw cpu "$v2/cgroup.controllers" 2>/dev/null; then
  # A child cgroup has the controller once its parent hands it down.
  if grep -qw cpu "$v2/cgroup.subtree_control" ||
    echo +cpu >"$v2/cgroup.subtree_control" 2>/dev/null; then
    group=$v2/$name
    mkdir "$group"
    echo "$quota $period" >"$group/cpu.max"
  else
    why_not_v2="$v2 offers cpu but does not hand it down to a child (a"
    why_not_v2+=" cgroup that holds processes of others cannot)"
  fi
fi
if [ -z "$group" ]; then
  v1=$(awk '$3 == "cgroup" && $4 ~ /(^|,)cpu(,|$)/ { print $2; exit }' \
    /proc/mounts)
  [ -n "$v1" ] && [ -w "$v1" ] ||
    skip "$why_not_v2, and no cgroup v1 hierarchy of cpu is mounted writable"
  group=$v1/$name
  mkdir "$group"
  echo "$period" >"$group/cpu.cfs_period_us"
  echo "$quota" >"$group/cpu.cfs_quota_us"
fi

# remove_group: ends what is left in the cgroup (only processes that this
# run started can be there) and removes it.
remove_group() {
  local pid tries
  for ((tries = 0; tries < 100; tries++)); do
    [ -n "$(cat "$group/cgroup.procs")" ] || break
    while read -r pid; do kill -KILL "$pid" 2>/dev/null || true; done \
      <"$group/cgroup.procs"
    sleep 0.1
  done
  rmdir "$group"
}
trap remove_group EXIT

echo "Running the end-to-end tests of $build at 1% of one core" \
  "(cgroup $group: $quota of every $period microseconds) ..."
start=$SECONDS
status=0
# The shell moves itself into the cgroup, then becomes ctest, which runs
# the tests side by side: the quota is the cgroup's, whatever runs in it.
# The sanitizers report as in scripts/test.sh.
ASAN_OPTIONS=${ASAN_OPTIONS-abort_on_error=0} \
UBSAN_OPTIONS=${UBSAN_OPTIONS-print_stacktrace=1:halt_on_error=1} \
  bash -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' run "$group" \
  ctest --test-dir "$build" -L e2e -j "$(nproc)" --output-on-failure "$@" ||
  status=$?
echo "The end-to-end tests at 1% of one core took $((SECONDS - start)) s" \
  "(ctest status $status)."
exit "$status"
