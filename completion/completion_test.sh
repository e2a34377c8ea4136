#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Loads the completion script into this bash, as bash-completion would, sets
# COMP_LINE and COMP_POINT for each case, calls the completion function with
# the end of the word that readline would replace, and compares COMPREPLY.
# The script under test runs the candidates helper made for the install root
# "./" (and the printcap file "./printcap"), so each case runs in a folder
# that holds the driver files.
# Usage: completion_test.sh <completion script> <ztsettings_e2e>
set -uo pipefail
script=$(realpath "$1")
settings=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$script" || exit 1
failed=0
passed=0

# compopt works only while readline completes: record what was asked.
compopt() { options+="$*;"; }

mkdir -p "$work/cases/kv350e/inf"
cat >"$work/cases/kv350e/inf/ztkv350efunc" <<'FUNC'
#ZtL051D046A1B2A/Boxes (a record that is commented out counts too)
[ Selection Item ]
Copies={"1~999"}
Brightness = { "2 ~ -2" }
CutAtEnd={OFF}
Halftone={ERROR,dither,BINARY,AUTO}
MediaSize={62x29,62x100,29X1,AUTO}
Collate={OFF,ON
[CustomTape]
Quality={SPEED}
ZtL0B1D046A1B2C/Shelf Label
ZtL0B1D046A1B2D/Shelf Label
ZtL0562030B0001/62x29
ZtL03230468ZZZZ Box
FUNC
printf '# printer\n[ KV350E ]\nCopies=1\n' >"$work/cases/kv350e/inf/ztkv350erc"
printf '%s\n' '.common:sd=/var/spool/lpd/%P' 'lp|label:tc=.common' '# x|y' \
  'kv350e|Kelpra\' '  :lp=/dev/usb/lp0' 'all:all=lp,kv350e' \
  >"$work/cases/printcap"

# check <function> <expected replies, each followed by "|"> <line>
#       [<readline's word>]
# Readline's word is by default the line's text after its last blank, less
# an opening quote.
check() {
  local function=$1 expected=$2 got word
  COMP_LINE=$3
  COMP_POINT=${#COMP_LINE}
  word=${4-${COMP_LINE##*[ $'\t']}}
  [ $# -lt 4 ] && word=${word#\$} && word=${word#[\'\"]}
  COMPREPLY=(stale)
  options=
  "$function" "" "$word" ""
  got=$(printf '%s|' "${COMPREPLY[@]}")
  [[ $got == "|" && -z ${COMPREPLY[0]-} ]] && got=
  if [[ $got == "$expected" ]]; then
    passed=$((passed + 1))
  else
    echo "FAIL: ${COMP_LINE@Q} (${word@Q}): expected '$expected', got '$got'"
    failed=$((failed + 1))
  fi
}

# expect_options <options> <failure>: what the last case asked of compopt.
expect_options() {
  [ "$options" = "$1" ] && return 0
  echo "FAIL: $2: compopt $options"
  failed=$((failed + 1))
}

cd "$work/cases" || exit 1
s=_zt_ztsettings
p=_zt_ztpapertoollpr
# The printer switch; the print queues of printcap (not its template or its
# list of all queues), then the rc file's printer name.
check $s '-P|' 'ztsettings_kv350e '
check $s 'lp|label|kv350e|Kelpra|KV350E|' 'ztsettings_kv350e -P '
check $s 'Kelpra|KV350E|' 'ztsettings_kv350e -P "K'
# Options, at every odd position after the printer name, in table order.
check $s '-copy|-cutlabel|-cutend|-compress|-cont|-collate|' \
  'ztsettings_kv350e -P X -c'
check $s '-reso|-rcfile|' 'ztsettings_kv350e -P X -copy 2 -r'
# List settings: what the function file allows, in the program's order;
# unknown tokens, lower case and an unclosed list's last token do not count,
# nor lines outside [SelectionItem].
check $s 'OFF|' 'ztsettings_kv350e -P X -cutend '
check $s 'ERROR|BINARY|' 'ztsettings_kv350e -P X -half '
check $s 'OFF|' 'ztsettings_kv350e -P X -collate '
check $s '' 'ztsettings_kv350e -P X -quality '
check $s '' 'ztsettings_kv350e -P X -mirro '
# Media: allowed standard sizes, then custom formats by name, escaped or
# quoted for the word as it was started; not a format named like a standard
# size, which -media cannot select.
check $s '62x29|62x100|29X1|Boxes|Shelf\ Label|' 'ztsettings_kv350e -P X -media '
check $s '62x29|62x100|' 'ztsettings_kv350e -P X -media 62'
check $s 'Shelf\ Label|' 'ztsettings_kv350e -P X -media Sh'
check $s 'Shelf\ Label|' 'ztsettings_kv350e -P X -media Shelf\ L' 'Shelf\ L'
check $s 'Shelf Label|' 'ztsettings_kv350e -P X -media "Sh'
check $s 'Shelf Label|' "ztsettings_kv350e -P X -media 'Shelf"
check $s 'Shelf Label|' "ztsettings_kv350e -P X -media \$'Shelf"
expect_options "-o nosort;" "the candidates are not kept in their order"
# Numbers: a narrow range whole (bounds in either order), a wide one by its
# bounds, 0 alone without bounds.
check $s '-2|-1|0|1|2|' 'ztsettings_kv350e -P X -brit '
check $s '1|999|' 'ztsettings_kv350e -P X -copy '
check $s '0|' 'ztsettings_kv350e -P X -feed '
check $s '' 'ztsettings_kv350e -P X -bogus '
# Files for -rcfile, by the shell's own file name completion.
check $s '' 'ztsettings_kv350e -P X -rcfile kv350e/inf/ztkv350er'
expect_options "-o default;" "-rcfile does not complete file names"
# The model comes from the name: kv130 has no files here; no token, nothing.
check $s '' 'bin/ztsettings_kv130 -P X -half '
check $s '' 'ztsettings -P X -half '
check $s 'ERROR|BINARY|' './kv350e/ztsettings -P X -half '

# The label format tool: options, and recorded names for -d (also written
# out as -delete) as its lookup finds them: a format named like a standard
# size included, and a record without its "/", which the lookup does not
# look at.
check $p '-P|-n|-d|-w|-h|' 'ztpapertoollpr_kv350e '
check $p 'KV350E|' 'ztpapertoollpr_kv350e -Printer KV'
check $p 'Boxes|Shelf\ Label|62x29|Box|' 'ztpapertoollpr_kv350e -P X -d '
check $p 'Shelf\ Label|' 'ztpapertoollpr_kv350e -P X -delete S'
check $p '' 'ztpapertoollpr_kv350e -P X -w '
check $p '' 'ztpapertoollpr_kv350e -P X -n '

# A candidate that is all of the word typed after the last word break
# character ("="): readline is to insert nothing for it, and the empty reply
# is kept beside the others.
mkdir -p "$work/breaks/kv350e/inf"
printf '%s\n' '[CustomTape]' 'ZtL021D046A1B2E/a=' 'ZtL031D046A1B2F/a=b' \
  >"$work/breaks/kv350e/inf/ztkv350efunc"
cd "$work/breaks" || exit 1
check $p '|b|' 'ztpapertoollpr_kv350e -P X -d a=' ''
check $p 'b|' 'ztpapertoollpr_kv350e -P X -d a=b' 'b'
cd "$work/cases" || exit 1

# Registered for the per-model names.
if ! complete -p | grep -q -- '-F _zt_ztsettings ztsettings_kv'; then
  echo "FAIL: no ztsettings_<model> name is registered"
  failed=$((failed + 1))
fi

# With a function file that allows every value of the program's listing,
# each option completes to that listing's values, in its order.
mkdir -p "$work/listing"
cp -r "$source_dir/demo/kv350e" "$work/listing/"
ln -s "$settings" "$work/listing/ztsettings_kv350e"
cd "$work/listing" || exit 1
listing=$(./ztsettings_kv350e -P KV350E)
declare -A listed=() keys=()
while IFS= read -r line; do
  if [[ $line =~ ^\ (-[a-z]+)\ *:\ ([A-Za-z]+)$ ]]; then
    option=${BASH_REMATCH[1]}
    keys[$option]=${BASH_REMATCH[2]}
  elif [[ $line =~ ^\ \ \ ([^ ]+)\ *:\  ]]; then
    listed[$option]+="${BASH_REMATCH[1]}|"
  fi
done <<<"$listing"
{
  echo '[SelectionItem]'
  for option in "${!listed[@]}"; do
    values=${listed[$option]%|}
    echo "${keys[$option]}={${values//|/,}}"
  done
} >kv350e/inf/ztkv350efunc
if [ ${#listed[@]} -lt 9 ]; then
  echo "FAIL: the listing gave values for ${#listed[@]} options only"
  failed=$((failed + 1))
fi
for option in "${!listed[@]}"; do
  check $s "${listed[$option]}" "ztsettings_kv350e -P X $option "
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
