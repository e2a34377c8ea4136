#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The tools at work: builds them for a sandbox install root (./sandbox/root/),
# lays out the sample driver files of demo/ there with the stand-in paper
# tool, installs the programs into ./sandbox/libexec/kelpra-tools/ and their
# kv350e names, which lead to them, into ./sandbox/bin/, and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
. scripts/progress.sh
ensure_packages "${demo_packages[@]}"
top=$PWD
sandbox=$top/sandbox
root=$sandbox/root/
inf=${root}kv350e/inf

echo "Building the tools for the install root ${root#$top/}" \
  "(about 45 CPU seconds, 25 s on 2 cores; less when build/demo is" \
  "there already) ..."
# Configured for the prefix ./sandbox/, so that the completion script runs
# the candidates helper installed there.
mkdir -p build
rm -f build/demo.log
run_logged build/demo.log "Configuring build/demo" \
  cmake -S . -B build/demo -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=OFF \
  -DZT_BUILD_BENCHMARKS=OFF -DZT_INSTALL_ROOT="$root" -DZT_MODELS=kv350e \
  -DCMAKE_INSTALL_PREFIX="$sandbox"
run_logged build/demo.log "Building" cmake --build build/demo -j "$(nproc)"
echo "Laying out the sample driver files and the stand-in paper tool ..."
rm -rf "$sandbox"
scripts/driver-files.sh --root "$root" --build build/demo >/dev/null
echo "Installing ztsettings_kv350e and ztpapertoollpr_kv350e into" \
  "${sandbox#$top/}/bin/ ..."
cmake --install build/demo --prefix "$sandbox" --strip >/dev/null
export PATH=$sandbox/bin:$PATH

run() {
  printf '\n$'; printf ' %q' "$@"; printf '\n'
  set +e
  "$@"
  local status=$?
  set -e
  printf '(exit status %d)\n' "$status"
}
show() {
  printf '\n--- %s ---\n' "${1#$top/}"
  cat "$1"
}

echo "Install root: ${root#$top/}; man pages: man -M ${sandbox#$top/}/share/man ztsettings_kv350e"
run ztsettings_kv350e
run ztsettings_kv350e -P KV350E
run ztsettings_kv350e -P KV350E -media 62x100 -cutend OFF -copy 3
show "$inf/ztkv350erc"
run ztsettings_kv350e -P KV350E -copy 5000
run ztsettings_kv350e -P KV350E -media 62X4

run ztpapertoollpr_kv350e -P KV350E -n "Shelf Label" -w 29 -h 70
show "$inf/ztkv350efunc"
show "$inf/paperinfkv350e"
show "$inf/ImagingArea"
printf '\n$ ztsettings_kv350e -P KV350E | tail -n 6\n'
ztsettings_kv350e -P KV350E | tail -n 6
run ztsettings_kv350e -P KV350E -media "Shelf Label"
show "$inf/ztkv350erc"
run ztpapertoollpr_kv350e -P KV350E -d "Shelf Label"
show "$inf/ztkv350erc"
run ztpapertoollpr_kv350e -P KV350E -d "Shelf Label"

printf '\nTo try TAB completion in your own bash, in this folder:\n'
printf '  export PATH=$PWD/%s/bin:$PATH\n' "${sandbox#$top/}"
printf '  source %s/share/bash-completion/completions/ztsettings\n' \
  "${sandbox#$top/}"
printf '  ztsettings_kv350e -P KV350E -media 62<TAB><TAB>\n'
