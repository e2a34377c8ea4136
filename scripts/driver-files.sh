#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Lays out the demo's driver files (demo/kv350e/inf/) and the stand-in paper
# tool under an install root, so that tools built for that root have a
# printer, KV350E, to work on; or removes what it laid out.
#
#   scripts/driver-files.sh [--root DIR] [--build DIR]   lay out
#   scripts/driver-files.sh [--root DIR] --remove        remove
#
# --root   the install root; by default /opt/zentavo/Kelpra/, the one the
#          Debian package is built for (writing there needs root).
# --build  a build folder configured for that root, whose stand-in is
#          installed; by default the stand-in alone is built in
#          build/driver-files/.
# The stand-in goes into <root>kv350e/lpd/ alone, whichever models the build
# is for. It refuses to lay out over an existing <root>kv350e/, and so never
# puts the stand-in where a paper tool stands; it removes only a layout of
# its own: <root>kv350e/ and the folders above it that it created, which is
# all that it laid out.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/progress.sh
root=/opt/zentavo/Kelpra/
build=
remove=0
usage() {
  echo "usage: $0 [--root DIR] [--build DIR] | [--root DIR] --remove" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --root) [ $# -ge 2 ] || usage; root=$2; shift 2 ;;
    --build) [ $# -ge 2 ] || usage; build=$2; shift 2 ;;
    --remove) remove=1; shift ;;
    *) usage ;;
  esac
done
root=$(realpath -m "$root")
[ "$root" = / ] || root=$root/
model=${root}kv350e
mark=$model/.laid-out-by-driver-files # the first folder the layout created

if [ "$remove" -eq 1 ]; then
  if [ ! -f "$mark" ]; then
    echo "$model was not laid out by $0: nothing removed" >&2
    exit 1
  fi
  top=$(cat "$mark")
  rm -rf "$model"
  dir=$(dirname "$model")
  while [ "$dir" != "$(dirname "$top")" ] && rmdir "$dir" 2>/dev/null; do
    dir=$(dirname "$dir")
  done
  echo "Removed the driver files and the stand-in paper tool of $model"
  exit 0
fi

if [ -e "$model" ] || [ -L "$model" ]; then
  echo "$model exists already: nothing laid out" \
    "($0 --remove takes away a layout of its own)" >&2
  exit 1
fi
top=$model
while [ ! -e "$(dirname "$top")" ]; do top=$(dirname "$top"); done
if [ -z "$build" ]; then
  build=build/driver-files
  mkdir -p build
  rm -f "$build.log"
  # Unoptimised: the stand-in only has to work.
  run_logged "$build.log" "Configuring $build for the stand-in paper tool" \
    cmake -S . -B "$build" -DZT_INSTALL_ROOT="$root" -DZT_MODELS=kv350e \
    -DCMAKE_BUILD_TYPE=None -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCHMARKS=OFF \
    -DCMAKE_UNITY_BUILD=ON
  run_logged "$build.log" "Building the stand-in paper tool" \
    cmake --build "$build" --target ztpapertoolcups -j "$(nproc)"
fi
# The build installs its stand-in for each of its models; it is installed
# into a folder of its own first, and kv350e's alone taken from there.
staged=$(mktemp -d)
trap 'rm -rf "$staged"' EXIT
DESTDIR=$staged cmake --install "$build" --component standin >/dev/null
standin=$staged$model/lpd/ztpapertoolcups
if [ ! -x "$standin" ]; then
  echo "$build is not configured for the install root $root" >&2
  exit 1
fi
mkdir -p "$model"
printf '%s\n' "$top" >"$mark"
cp -r demo/kv350e/inf "$model/"
chmod 0666 "$model"/inf/*
mkdir "$model/lpd"
cp "$standin" "$model/lpd/ztpapertoolcups"
echo "Laid out the demo's driver files in $model/inf/ and the stand-in" \
  "paper tool in $model/lpd/"
