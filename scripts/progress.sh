# SPDX-License-Identifier: Apache-2.0
# Progress of a long step whose own output goes to a log; sourced by
# scripts/demo.sh, scripts/package.sh and scripts/driver-files.sh.

# run_logged <log> <what> <command...>: runs the command with its standard
# output and error appended to <log>, and prints a line "<what>: <n>%" each
# time a build's percentage (make's "[ 45%]") passes a tenth, and one for
# each debhelper step, so that a long build is never silent. Returns the
# command's status; on a failure it also prints the log's last lines.
run_logged() {
  local log=$1 what=$2 status
  shift 2
  echo "$what: output in $log"
  set +e
  "$@" 2>&1 | tee -a "$log" | awk -v what="$what" '
    /^\[ *[0-9]+%\]/ {
      n = $0
      sub(/^\[ */, "", n)
      sub(/%.*/, "", n)
      n = int(n / 10) * 10
      if (n > shown) { print what ": " n "%"; shown = n; fflush() }
      next
    }
    /^   (dh_[a-z_]+|debian\/rules [a-z_-]+)/ {
      print what ": " $1 ($1 == "debian/rules" ? " " $2 : ""); fflush()
    }'
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" -ne 0 ]; then
    echo "$what failed (status $status); the end of $log:" >&2
    tail -n 30 "$log" >&2
  fi
  return "$status"
}
