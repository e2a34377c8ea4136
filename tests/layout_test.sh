#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The folders' rules on includes. A tool folder is a top-level folder that
# holds a main.cc; it includes no header of another tool folder (what two
# tools share lives in common/). The file-safety layer, filesafety/, knows
# nothing of the driver: it includes only its own headers. common/ includes
# no tool folder's header. Usage: layout_test.sh <source folder>
set -euo pipefail
cd "$1"
tools=()
for main in */main.cc; do tools+=("${main%/main.cc}"); done
failed=0
# Prints the includes "<file>:<line>:<text>" of the folder $1 that name one
# of the folders listed after it.
includes_of() {
  local folder=$1
  shift
  local pattern
  pattern=$(printf '%s|' "$@")
  grep -rnE "^#include \"(${pattern%|})/" "$folder" \
    --include='*.cc' --include='*.h' || true
}
for tool in "${tools[@]}"; do
  others=()
  for other in "${tools[@]}"; do
    [[ $other == "$tool" ]] || others+=("$other")
  done
  found=$(includes_of "$tool" "${others[@]}")
  if [[ -n $found ]]; then
    echo "tool folder $tool/ includes another tool folder's header:"
    echo "$found"
    failed=1
  fi
done
found=$(includes_of filesafety common testing "${tools[@]}" | grep -v '_test\.cc:' || true)
if [[ -n $found ]]; then
  echo "filesafety/ includes a header from outside it:"
  echo "$found"
  failed=1
fi
found=$(includes_of common "${tools[@]}")
if [[ -n $found ]]; then
  echo "common/ includes a tool folder's header:"
  echo "$found"
  failed=1
fi
if ((failed == 0)); then
  echo "layout: ${#tools[@]} tool folders (${tools[*]}), no include across them"
fi
exit "$failed"
