#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Benchmark of both tools against what reading or rewriting the same files
# costs a standard tool, measured in the same run (not a test: nothing
# checks the times). Builds a Release build in build/bench, generates driver
# files of growing size, runs ours and the reference interleaved (which goes
# first alternates from round to round), several times, and prints the
# medians of the CPU time (user + system, from wait4) with their ratio, the
# peak resident memory, and how adding and deleting grow with the files.
#
#   nice -n 19 scripts/bench.sh          # full sizes, 21 runs of each
#   scripts/bench.sh -r 3 -q             # 3 runs, without the largest sizes
#
# Work measured (the files lie in an install root laid out as the tools
# expect, with the stand-in paper tool):
#   list N     ztsettings -P KV350E (output to a pipe)  vs  grep ZtL on the
#              function file (output to a pipe); N formats in the function file
#   copy N     ztsettings -P KV350E -copy 3  vs  sed -i on the rc file
#              ("demo": the demo's driver files)
#   add N      ztpapertoollpr -n <name> -w 29 -h 70 (delete first, then add,
#              the paper tool included)  vs  one awk run that writes the
#              rewritten function, paper information and imaging-area files
#   delete N   ztpapertoollpr -d <name>  vs  one awk run that writes the three
#              files without the format's lines
#   add N true, delete N true
#              the same with /bin/true as the paper tool, at the largest
#              size: what the label tool itself costs, starting the paper
#              tool included, without the stand-in's own work (the paper
#              tool belongs to the print system, and the reference does no
#              part of its work)
#   start      ztsettings without arguments (the synopsis)  vs  true
#   tab -media N, tab -d N
#              one TAB of the bash completion after "-media " or "-d "
#              with N formats in the function file: bash loads the
#              completion script and runs its completion function, which
#              runs the candidates helper and fills COMPREPLY with the
#              candidates (at most the helper's cap)  vs  grep ZtL on the
#              function file
#   state N    ztstate on the files of "list N"  vs  the listing of
#              "list N" (ztsettings -P KV350E)
#   tab read whole -media N
#              the TAB of "tab -media N", against the same with the
#              helper's records read through a here-string by mapfile
#   tab -P N   one TAB after "-P " with N queues in the printcap file and N
#              section lines in the rc file  vs  grep -c on both files
#   long func  ztsettings -P KV350E -copy 3, and the listing, on a function
#              file that holds one line of 255 MiB  vs  sed -i, grep -c
#   long rc    the listing with an rc file whose MediaSize line has 255 MiB
#              vs  grep -c on the rc file
#   huge pages: list 100000, huge pages: add N true, huge pages: delete N true
#              the listing at 100,000 formats, and the addition and deletion
#              at the largest size with /bin/true as the paper tool  vs  the
#              same programs built with ZT_PLAIN_MEMORY (every array from
#              the C library, without huge pages), each with a name of its
#              own: what huge pages save
#   list KIND, media KIND
#              the listing, and -media with the name of the file's first
#              record, on a function file of 254 MiB whose records repeat
#              (KIND): "one id" (one identifier throughout), "one name",
#              "ids x9" (1,000,000 identifiers, each 8 or 9 times), "twice"
#              (every record twice), "twice short" (the same with names of
#              3 bytes, 13 million records)  vs  grep -c on the function
#              file; for the memory bound, in the first 3 rounds only
# The awk runs write their output beside the files and do not rename it.
# Besides the times, the table gives the peak memory of ours over the
# largest driver file it reads, and the script checks every row's peak
# against 1.5 times that file plus 16 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=$top/build/bench

reps=21
# The rounds that run the rows of repeated records, which are there for
# their memory.
repeat_rounds=3
# 8,900,000 formats make a function file of 254 MiB, just under the limit.
list_sizes="1000 10000 100000 1000000 8900000"
driver_sizes="10 1000 100000"
tab_sizes="1000 100000 8900000"
long_lines=1
while getopts "r:q" opt; do
  case $opt in
    r) reps=$OPTARG ;;
    q) list_sizes="1000 10000 100000"; driver_sizes="10 1000 10000"
       tab_sizes="1000 100000"; long_lines= ;;
    *) echo "usage: $0 [-r runs] [-q]" >&2; exit 2 ;;
  esac
done
smallest_driver=${driver_sizes%% *}
largest_tab=${tab_sizes##* }
largest_driver=${driver_sizes##* }

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=ON \
  -DZT_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" -j 2 --target ztsettings_e2e ztpapertoollpr_e2e \
  ztpapertoolcups ztcandidates_e2e ztstate_e2e bench_run rewrite_vs_copy \
  >/dev/null
settings=$build/settings/ztsettings_e2e
state=$build/state/ztstate_e2e
papertool=$build/papertool/ztpapertoollpr_e2e
# The same programs without huge pages, for what those save.
plain_build=$top/build/bench-plain-memory
cmake -S . -B "$plain_build" -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=ON \
  -DZT_BUILD_BENCHMARKS=OFF -DZT_PLAIN_MEMORY=ON >/dev/null
cmake --build "$plain_build" -j 2 --target ztsettings_e2e ztpapertoollpr_e2e \
  >/dev/null
plain_settings=$plain_build/settings/ztsettings_e2e
plain_papertool=$plain_build/papertool/ztpapertoollpr_e2e
completion=$build/completion/kelpra_e2e
helper=$build/bench/bench_run
rewrite_vs_copy=$build/bench/rewrite_vs_copy

work=$(mktemp -d "${TMPDIR:-/tmp}/zt-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
results=$work/results
mkdir -p "$results"

# make_root DIR N [func]: the demo's driver files with N formats of
# distinct names and identifiers in the function, paper information and
# imaging-area files (with "func", in the function file only).
make_root() {
  local dir=$1 n=$2 only=${3:-} inf=$1/kv350e/inf
  mkdir -p "$inf" "$dir/kv350e/lpd"
  cp demo/kv350e/inf/* "$inf/"
  cp "$build/standin/ztpapertoolcups" "$dir/kv350e/lpd/"
  awk -v n="$n" -v only="$only" -v fn="$inf/ztkv350efunc" \
      -v paper="$inf/paperinfkv350e" -v area="$inf/ImagingArea" 'BEGIN {
    for (i = 0; i < n; i++) {
      name = sprintf("Label %06d", i)
      id = sprintf("ZtL%02X%010X", length(name), i)
      print id "/" name >> fn
      if (only == "func") continue
      print id "/" name ":\t355\t828" >> paper
      print id ":\t4.32\t8.40\t78.24\t190.03" >> area
    }
  }'
}

# blanks N: N blanks, without a newline.
blanks() { head -c "$1" /dev/zero | tr '\0' ' '; }
long_line=$((255 << 20))

# run NAME WHO ARGS...: one measured run, appended to the results of NAME.
run() {
  local name=$1 who=$2
  shift 2
  local line
  line=$("$helper" "$@")
  set -- $line
  if [ "$3" != 0 ]; then
    echo "bench: $name ($who) ended with status $3" >&2
    exit 1
  fi
  echo "$1 $2 $4" >>"$results/$name.$who"
}

fsize() { stat -c %s "$@" | awk '{ s += $1 } END { print s }'; }

# largest FILE...: the size of the largest of the files.
largest() { stat -c %s "$@" | sort -n | tail -1; }

declare -a rows=()
# name, reference, bytes of the files the reference reads, bytes of the
# largest driver file that ours reads
row() { rows+=("$1|$2|$3|$4"); }

echo "Generating driver files..." >&2
make_root "$work/demo" 0
demo_inf=$work/demo/kv350e/inf
row "start" "true" 0 0
row "copy demo" "sed -i" "$(fsize "$demo_inf/ztkv350erc")" \
  "$(largest "$demo_inf/ztkv350efunc" "$demo_inf/ztkv350erc")"
for n in $list_sizes; do
  case " $driver_sizes " in
    *" $n "*) make_root "$work/f$n" "$n" ;;
    *) make_root "$work/f$n" "$n" func ;;
  esac
  func=$work/f$n/kv350e/inf/ztkv350efunc
  row "list $n" "grep ZtL" "$(fsize "$func")" "$(fsize "$func")"
done
for n in $list_sizes; do
  inf=$work/f$n/kv350e/inf
  row "copy $n" "sed -i" "$(fsize "$inf/ztkv350erc")" \
    "$(fsize "$inf/ztkv350efunc")"
done
for n in $list_sizes; do
  func=$work/f$n/kv350e/inf/ztkv350efunc
  row "state $n" "listing" "$(fsize "$func")" "$(fsize "$func")"
done
for n in $tab_sizes; do
  [ -d "$work/f$n" ] || make_root "$work/f$n" "$n"
  func=$work/f$n/kv350e/inf/ztkv350efunc
  row "tab -media $n" "grep ZtL" "$(fsize "$func")" "$(fsize "$func")"
  row "tab -d $n" "grep ZtL" "$(fsize "$func")" "$(fsize "$func")"
done
for n in $tab_sizes; do
  func=$work/f$n/kv350e/inf/ztkv350efunc
  row "tab read whole -media $n" "mapfile" "$(fsize "$func")" \
    "$(fsize "$func")"
done
# The printer names after -P: a printcap file of queues with an alias each,
# and an rc file of as many section lines.
make_root "$work/queues" 0
queues_inf=$work/queues/kv350e/inf
awk -v n="$largest_tab" 'BEGIN {
  for (i = 0; i < n; i++) printf "q%07d|alias%07d:sd=/var/spool/lpd/q\n", i, i
}' >"$work/queues/printcap"
awk -v n="$largest_tab" 'BEGIN { for (i = 0; i < n; i++) printf "[p%07d]\n", i }' \
  >>"$queues_inf/ztkv350erc"
row "tab -P $largest_tab" "grep -c" \
  "$(fsize "$work/queues/printcap" "$queues_inf/ztkv350erc")" \
  "$(largest "$work/queues/printcap" "$queues_inf/ztkv350erc")"
# label_files ROOT: the files that an addition and a deletion rewrite and
# the awk runs read, in "files".
label_files() {
  local inf=$1/kv350e/inf
  files=("$inf/ztkv350efunc" "$inf/paperinfkv350e" "$inf/ImagingArea")
}

# label_rows NAME ROOT: the rows "add NAME" and "delete NAME" on ROOT.
label_rows() {
  local files bytes
  label_files "$2"
  bytes=$(fsize "${files[@]}")
  row "add $1" "awk" "$bytes" "$(largest "${files[@]}")"
  row "delete $1" "awk" "$bytes" "$(largest "${files[@]}")"
}
for n in $driver_sizes; do
  [ -d "$work/f$n" ] || make_root "$work/f$n" "$n"
  label_rows "$n" "$work/f$n"
done
# The largest size again, with a paper tool that only succeeds.
true_root=$work/f${largest_driver}true
make_root "$true_root" "$largest_driver"
cp /bin/true "$true_root/kv350e/lpd/ztpapertoolcups"
label_rows "$largest_driver true" "$true_root"
func=$work/f100000/kv350e/inf/ztkv350efunc
row "huge pages: list 100000" "plain memory" "$(fsize "$func")" "$(fsize "$func")"
label_files "$true_root"
row "huge pages: add $largest_driver true" "plain memory" \
  "$(fsize "${files[@]}")" "$(largest "${files[@]}")"
row "huge pages: delete $largest_driver true" "plain memory" \
  "$(fsize "${files[@]}")" "$(largest "${files[@]}")"
# make_repeats DIR KIND: the demo's driver files with a function file of
# 254 MiB of records that repeat as KIND says (see the list above).
make_repeats() {
  make_root "$1" 0
  awk -v kind="$2" 'BEGIN {
    limit = 254 * 1048576
    for (i = 0; total < limit; i++) {
      name = sprintf("Label %06d", i)
      k = i
      if (kind == "twice" || kind == "twice-short") k = int(i / 2)
      if (kind == "twice") name = sprintf("Label %06d", k)
      if (kind == "twice-short")
        name = sprintf("%c%c%c", 33 + k % 90, 33 + int(k / 90) % 90,
                       33 + int(k / 8100) % 90)
      if (kind == "one-name") name = "Label 000000"
      if (kind == "ids-x9") k = i % 1000000
      id = sprintf("ZtL%02X%010X", length(name), k)
      if (kind == "one-id") id = "ZtL0C0000000000"
      print id "/" name
      total += length(id) + length(name) + 2
      if (i == 0) print name >"/dev/stderr"
    }
  }' >>"$1/kv350e/inf/ztkv350efunc" 2>"$1/first-name"
}
repeat_kinds="one-id one-name ids-x9 twice twice-short"
if [ -n "$long_lines" ]; then
  for kind in $repeat_kinds; do
    make_repeats "$work/$kind" "$kind"
    func=$work/$kind/kv350e/inf/ztkv350efunc
    row "list ${kind//-/ }" "grep -c" "$(fsize "$func")" "$(fsize "$func")"
    row "media ${kind//-/ }" "grep -c" "$(fsize "$func")" "$(fsize "$func")"
  done
  # One range line of 255 MiB in the function file (its blanks are deleted
  # before the line is judged: Copies 1 to 999), and one MediaSize line of
  # 255 MiB in the rc file (no custom format has that identifier).
  make_root "$work/longfunc" 0
  inf=$work/longfunc/kv350e/inf
  { printf '[SelectionItem]\nCopies={"1'; blanks "$long_line"; printf '~999"}\n'
  } >>"$inf/ztkv350efunc"
  row "copy long func" "sed -i" "$(fsize "$inf/ztkv350erc")" \
    "$(fsize "$inf/ztkv350efunc")"
  row "list long func" "grep -c" "$(fsize "$inf/ztkv350efunc")" \
    "$(fsize "$inf/ztkv350efunc")"
  make_root "$work/longrc" 0
  inf=$work/longrc/kv350e/inf
  { printf 'MediaSize='; head -c "$long_line" /dev/zero | tr '\0' M; echo
  } >>"$inf/ztkv350erc"
  row "list long rc" "grep -c" "$(fsize "$inf/ztkv350erc")" \
    "$(fsize "$inf/ztkv350erc")"
fi

label="Bench Label"
plain_label="Plain Label"
ref_id=ZtL0B1D046A1B2C
awk_add='FNR == 1 { n++; out[n] = FILENAME ".awk" }
  { print > out[n] }
  n == 1 && index($0, "[CustomTape]") { print id "/" name > out[n] }
  END {
    print id "/" name ":\t355\t828" > out[2]
    printf "%s:\t%.2f\t%.2f\t%.2f\t%.2f\n", id, 4.32, 8.40, 78.24, 190.03 > out[3]
  }'
awk_delete='FNR == 1 { out = FILENAME ".awk" }
  !index($0, id) { print > out }'
# One TAB: the completion function for the command line "$2" of tool "$1",
# as bash runs it (compopt, which needs readline, says nothing here).
tab='source "$0"; COMP_LINE=$2; COMP_POINT=${#COMP_LINE}
  _zt_complete "$1" "" 2>/dev/null; echo "${#COMPREPLY[@]}"'
# The same TAB with the helper's records read through a here-string by
# mapfile (which reads a pipe one byte per system call).
tab_by_lines='source "$0"; COMP_LINE=$2; COMP_POINT=${#COMP_LINE}
  mapfile -t -d $'"'"'\x1f'"'"' COMPREPLY <<<"$("$_zt_helper" "$1" "" "${COMP_LINE:0:COMP_POINT}" 2>/dev/null)"
  unset "COMPREPLY[-1]"; echo "${#COMPREPLY[@]}"'

# pair NAME OURS... ::: REFERENCE...: one run of ours and one of the
# reference (the arguments of bench_run for each). Which goes first changes
# from round to round, so that neither always finds the caches as the other
# (or the larger work before them) left them.
pair() {
  local name=$1
  shift
  local ours=()
  while [ "$1" != ::: ]; do
    ours+=("$1")
    shift
  done
  shift
  if ((round % 2)); then
    run "$name" ours "${ours[@]}"
    run "$name" ref "$@"
  else
    run "$name" ref "$@"
    run "$name" ours "${ours[@]}"
  fi
}

# pair_label NAME ROOT: an addition and a deletion on ROOT, each against
# its awk run.
pair_label() {
  local root=$2 files
  label_files "$root"
  # The reference leaves the files as they are: the deletion finds what
  # the addition recorded, whatever the order.
  pair "add $1" -C "$root" -0 ztpapertoollpr_kv350e -- "$papertool" \
    -P KV350E -n "$label" -w 29 -h 70 ::: -- /usr/bin/awk -v id="$ref_id" \
    -v name="$label" "$awk_add" "${files[@]}"
  pair "delete $1" -C "$root" -0 ztpapertoollpr_kv350e -- "$papertool" \
    -P KV350E -d "$label" ::: -- /usr/bin/awk -v id="$ref_id" \
    "$awk_delete" "${files[@]}"
}

measure_round() {
  pair "start" -0 ztsettings_kv350e -- "$settings" ::: -- /bin/true
  pair "copy demo" -C "$work/demo" -0 ztsettings_kv350e -- "$settings" \
    -P KV350E -copy 3 ::: -- /usr/bin/sed -i 's/^Copies=.*/Copies=3/' \
    "$work/demo/kv350e/inf/ztkv350erc"
  local n root inf
  for n in $list_sizes; do
    root=$work/f$n
    pair "list $n" -C "$root" -0 ztsettings_kv350e -- "$settings" -P KV350E \
      ::: -- /usr/bin/grep ZtL "$root/kv350e/inf/ztkv350efunc"
    pair "copy $n" -C "$root" -0 ztsettings_kv350e -- "$settings" \
      -P KV350E -copy 3 ::: -- /usr/bin/sed -i 's/^Copies=.*/Copies=3/' \
      "$root/kv350e/inf/ztkv350erc"
  done
  for n in $list_sizes; do
    root=$work/f$n
    pair "state $n" -C "$root" -0 ztstate -- "$state" kv350e KV350E ::: \
      -C "$root" -0 ztsettings_kv350e -- "$settings" -P KV350E
  done
  for n in $tab_sizes; do
    root=$work/f$n
    pair "tab -media $n" -C "$root" -0 bash -- /bin/bash -c "$tab" \
      "$completion" settings "ztsettings_kv350e -P KV350E -media " \
      ::: -- /usr/bin/grep ZtL "$root/kv350e/inf/ztkv350efunc"
    pair "tab -d $n" -C "$root" -0 bash -- /bin/bash -c "$tab" \
      "$completion" papertool "ztpapertoollpr_kv350e -P KV350E -d " \
      ::: -- /usr/bin/grep ZtL "$root/kv350e/inf/ztkv350efunc"
  done
  for n in $tab_sizes; do
    root=$work/f$n
    pair "tab read whole -media $n" -C "$root" -0 bash -- /bin/bash -c "$tab" \
      "$completion" settings "ztsettings_kv350e -P KV350E -media " \
      ::: -C "$root" -0 bash -- /bin/bash -c "$tab_by_lines" \
      "$completion" settings "ztsettings_kv350e -P KV350E -media "
  done
  root=$work/queues
  pair "tab -P $largest_tab" -C "$root" -0 bash -- /bin/bash -c "$tab" \
    "$completion" settings "ztsettings_kv350e -P " \
    ::: -- /usr/bin/grep -c : "$root/printcap" "$root/kv350e/inf/ztkv350erc"
  if [ -n "$long_lines" ]; then
    root=$work/longfunc
    pair "copy long func" -C "$root" -0 ztsettings_kv350e -- "$settings" \
      -P KV350E -copy 3 ::: -- /usr/bin/sed -i 's/^Copies=.*/Copies=3/' \
      "$root/kv350e/inf/ztkv350erc"
    pair "list long func" -C "$root" -0 ztsettings_kv350e -- "$settings" \
      -P KV350E ::: -- /usr/bin/grep -c Copies "$root/kv350e/inf/ztkv350efunc"
    root=$work/longrc
    pair "list long rc" -C "$root" -0 ztsettings_kv350e -- "$settings" \
      -P KV350E ::: -- /usr/bin/grep -c MediaSize "$root/kv350e/inf/ztkv350erc"
    local kind
    for kind in $repeat_kinds; do
      ((round <= repeat_rounds)) || break
      root=$work/$kind
      pair "list ${kind//-/ }" -C "$root" -0 ztsettings_kv350e -- \
        "$settings" -P KV350E ::: -- /usr/bin/grep -c ZtL \
        "$root/kv350e/inf/ztkv350efunc"
      pair "media ${kind//-/ }" -C "$root" -0 ztsettings_kv350e -- \
        "$settings" -P KV350E -media "$(cat "$root/first-name")" ::: -- \
        /usr/bin/grep -c ZtL "$root/kv350e/inf/ztkv350efunc"
    done
  fi
  for n in $driver_sizes; do
    pair_label "$n" "$work/f$n"
  done
  pair_label "$largest_driver true" "$true_root"
  root=$work/f100000
  pair "huge pages: list 100000" -C "$root" -0 ztsettings_kv350e -- \
    "$settings" -P KV350E ::: -C "$root" -0 ztsettings_kv350e -- \
    "$plain_settings" -P KV350E
  root=$true_root
  pair "huge pages: add $largest_driver true" -C "$root" \
    -0 ztpapertoollpr_kv350e -- "$papertool" -P KV350E -n "$label" -w 29 \
    -h 70 ::: -C "$root" -0 ztpapertoollpr_kv350e -- "$plain_papertool" \
    -P KV350E -n "$plain_label" -w 29 -h 70
  pair "huge pages: delete $largest_driver true" -C "$root" \
    -0 ztpapertoollpr_kv350e -- "$papertool" -P KV350E -d "$label" ::: \
    -C "$root" -0 ztpapertoollpr_kv350e -- "$plain_papertool" -P KV350E \
    -d "$plain_label"
}

for ((round = 1; round <= reps; round++)); do
  echo "Round $round of $reps..." >&2
  measure_round
done

# median FILE COLUMN
median() {
  sort -n -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c }
    END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '\nCPU time (user + system), median of %d interleaved runs; peak resident memory.\n\n' "$reps"
echo "| work | ours ms | reference | ref ms | ratio | ours peak MB | ref peak MB | files MB | peak / file |"
echo "|---|---:|---|---:|---:|---:|---:|---:|---:|"
over_bound=()
for entry in "${rows[@]}"; do
  IFS='|' read -r name ref bytes driver <<<"$entry"
  ours_ms=$(median "$results/$name.ours" 1)
  ref_ms=$(median "$results/$name.ref" 1)
  ours_kb=$(median "$results/$name.ours" 2)
  ref_kb=$(median "$results/$name.ref" 2)
  # The peak over the largest driver file read, for files of 1 MiB or more.
  awk -v n="$name" -v r="$ref" -v o="$ours_ms" -v f="$ref_ms" -v ok="$ours_kb" \
      -v rk="$ref_kb" -v b="$bytes" -v d="$driver" 'BEGIN {
    printf "| %s | %.1f | %s | %.1f | %.2f | %.1f | %.1f | %.2f | %s |\n",
      n, o, r, f, (f > 0 ? o / f : 0), ok / 1024, rk / 1024, b / 1048576,
      (d >= 1048576 ? sprintf("%.2f", ok * 1024 / d) : "")
  }'
  # The largest peak of any run, against the bound.
  max_kb=$(sort -n -k2,2 "$results/$name.ours" | tail -1 | awk '{ print $2 }')
  if ! awk -v k="$max_kb" -v d="$driver" \
      'BEGIN { exit !(k * 1024 <= 1.5 * d + 16 * 1048576) }'; then
    over_bound+=("$name: $((max_kb / 1024)) MiB")
  fi
done
echo
if [ ${#over_bound[@]} -eq 0 ]; then
  echo "memory: every run of ours peaked below 1.5x its largest driver file + 16 MiB"
else
  printf 'memory: above 1.5x the largest driver file + 16 MiB: %s\n' "${over_bound[@]}"
fi

# Each rewrite of an addition and a deletion against a plain copy of the
# same file through a read buffer of the same size, in one process
# (bench/rewrite_vs_copy), on the largest driver files.
n=$largest_driver
inf=$work/f$n/kv350e/inf
# The identifier of the record in the middle of the generated ones.
mid_id=$(grep -m 1 "/Label $(printf '%06d' $((n / 2)))\$" "$inf/ztkv350efunc" |
  cut -d/ -f1)
new=ZtL0D1D046A1B2C
echo
echo "Each rewrite against a plain copy of the same file ($n formats), medians of $reps rounds of 20:"
echo
echo "| rewrite | file | ours CPU ms | copy CPU ms | ratio | ours user ms | copy user ms |"
echo "|---|---|---:|---:|---:|---:|---:|"
rewrite_row() {
  local what=$1 file=$2
  shift 2
  "$rewrite_vs_copy" "$reps" "$inf/$file" "$@" | awk -v w="$what" -v f="$file" '{
    printf "| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f |\n", w, f, $1, $2,
      ($2 > 0 ? $1 / $2 : 0), $3, $4
  }'
}
rewrite_row delete ztkv350efunc drop "$mid_id"
rewrite_row delete paperinfkv350e drop "$mid_id"
rewrite_row delete ImagingArea drop "$mid_id"
rewrite_row add ztkv350efunc insert "[CustomTape]" "$new/New Label Format"
rewrite_row add paperinfkv350e append "$new/New Label Format:"$'\t'"355"$'\t'"828"
rewrite_row add ImagingArea append "$new:"$'\t'"4.32"$'\t'"8.40"$'\t'"78.24"$'\t'"190.03"

# The growth of adding and deleting from the smallest to the largest driver
# files: ours at the largest size over ours at the smallest.
small=$smallest_driver
large=$largest_driver
echo
for what in add delete; do
  awk -v w="$what" -v s="$small" -v l="$large" \
      -v a="$(median "$results/$what $small.ours" 1)" \
      -v b="$(median "$results/$what $large.ours" 1)" \
      'BEGIN { printf "%s: %s formats cost %.2fx what %s do\n", w, l, b / a, s }'
done
