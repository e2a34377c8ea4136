#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders each man page as man(1) would and fails on any groff warning; checks
# that ztsettings(1) documents every option that the program's own listing
# shows.
# Usage: man_page_test.sh <folder of the built pages> <ztsettings_e2e>
set -euo pipefail
pages=$(realpath "$1")
settings=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

for page in "$pages"/ztsettings.1 "$pages"/ztpapertoollpr.1 "$pages"/ztstate.8 \
    "$pages"/ztdiagnose.8; do
  # -ww: every warning; -z: no output, only the diagnostics.
  if ! groff -man -t -Tutf8 -ww -z "$page" 2>"$work/warnings" ||
      [ -s "$work/warnings" ]; then
    echo "FAIL: $page renders with warnings:"
    cat "$work/warnings"
    failed=1
  fi
  # The gzip-compressed page that is installed holds the same text.
  if ! gzip -dc "$page.gz" | cmp -s - "$page"; then
    echo "FAIL: $page.gz is not $page compressed"
    failed=1
  fi
done

# The listing of the program (run in a folder that holds the sample driver
# files, since the test build's install root is "./"), its option lines
# being " -option : Key".
cp -r "$source_dir/demo/kv350e" "$work/"
ln -s "$settings" "$work/ztsettings_kv350e"
options=$(cd "$work" && ./ztsettings_kv350e -P KV350E |
          sed -n 's/^ \(-[a-z]*\) .*/\1/p')
text=$(groff -man -t -Tutf8 -P-cbou "$pages/ztsettings.1" 2>/dev/null)
for option in $options -copy -cutlabel; do
  if ! grep -q -- "^       $option " <<<"$text"; then
    echo "FAIL: ztsettings(1) has no entry for $option"
    failed=1
  fi
done
[ "$(wc -w <<<"$options")" -ge 13 ] || {
  echo "FAIL: the listing gave too few options: $options"
  failed=1
}

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "man pages: rendered without warnings; every option documented"
