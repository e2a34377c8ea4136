#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# What the Ansible collection costs: the time of a playbook run that changes
# nothing, over 1, 10 and 100 label formats and one settings task, against
# the same tasks as raw shell commands (each format added again with
# ztpapertoollpr, the settings set again with ztsettings, as a shell loop
# does it). Builds the tools for a sandbox install root
# (build/ansible-bench/sandbox/root/), lays out the demo's driver files
# there with the stand-in paper tool, and runs everything with -c local.
#
#   scripts/ansible-bench.sh [runs]   each measurement the median of `runs`
#                                     (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
runs=${1:-3}
build=build/ansible-bench
sandbox=$top/$build/sandbox
root=$sandbox/root/
tools=$sandbox/tools
work=$sandbox/work
export LC_ALL=C.UTF-8 ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0 \
  ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 ANSIBLE_LOCALHOST_WARNING=0 \
  ANSIBLE_COLLECTIONS_PATH=$top/ansible PYTHONDONTWRITEBYTECODE=1

command -v ansible-playbook >/dev/null || {
  echo "ansible-playbook is not installed (apt-get install ansible-core)" >&2
  exit 1
}
echo "Building the tools for the sandbox install root ..." >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=OFF \
  -DZT_BUILD_BENCHMARKS=OFF -DZT_INSTALL_ROOT="$root" -DZT_MODELS=kv350e \
  >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -rf "$sandbox"
cmake --install "$build" --prefix "$sandbox/prefix" >/dev/null
mkdir -p "$tools" "$work"
programs=$sandbox/prefix/libexec/kelpra-tools
ln -s "$programs/ztsettings" "$tools/ztsettings_kv350e"
ln -s "$programs/ztpapertoollpr" "$tools/ztpapertoollpr_kv350e"
ln -s "$programs/ztstate" "$tools/ztstate"
export ANSIBLE_LOCAL_TEMP=$work/tmp HOME=$work

# seconds <command...>: the median wall time of `runs` runs, in seconds.
seconds() {
  local times=() i
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    times+=("$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

# The tasks over `n` formats, as a playbook and as shell commands.
write_playbook() {
  local n=$1
  {
    echo "- hosts: localhost"
    echo "  gather_facts: false"
    echo "  tasks:"
    echo "    - kelpra.label_printer.label_format:"
    echo "        model: kv350e"
    echo "        printer: KV350E"
    echo "        name: \"Label {{ item }}\""
    echo "        width: 29"
    echo "        height: \"{{ 10 + item }}\""
    echo "        tools_dir: $tools"
    echo "      loop: \"{{ range(1, $n + 1) | list }}\""
    echo "    - kelpra.label_printer.printer_settings:"
    echo "        model: kv350e"
    echo "        printer: KV350E"
    echo "        settings: {media: Label 1, copy: 2}"
    echo "        tools_dir: $tools"
  } >"$work/playbook-$n.yml"
}
playbook() {
  ansible-playbook -i localhost, -c local "$work/playbook-$1.yml"
}
shell_commands() {
  local n=$1 i
  for ((i = 1; i <= n; i++)); do
    "$tools/ztpapertoollpr_kv350e" -P KV350E -n "Label $i" -w 29 \
      -h $((10 + i))
  done
  "$tools/ztsettings_kv350e" -P KV350E -media "Label 1" -copy 2
}

printf '%s, %s, load average %s; median of %d runs\n' "$(date -u +%F)" \
  "$(nproc) cores" "$(cut -d' ' -f1-3 </proc/loadavg)" "$runs"
printf '| formats | playbook, no change (s) | shell commands (s) |\n'
printf '|--------:|------------------------:|-------------------:|\n'
for n in 1 10 100; do
  rm -rf "${root}kv350e"
  scripts/driver-files.sh --root "$root" --build "$build" >/dev/null
  write_playbook "$n"
  playbook "$n" >/dev/null  # the first run adds the formats
  no_change=$(seconds playbook "$n")
  shell=$(seconds shell_commands "$n")
  printf '| %7d | %23.2f | %18.2f |\n' "$n" "$no_change" "$shell"
done
