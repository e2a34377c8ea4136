#!/usr/bin/env bash
# Builds the Debian package kelpra-tools (cpack -G DEB from a Release build
# with Debian's hardening flags) and checks it with lintian, which must find
# no error.
#
#   scripts/package.sh            the package for the install root
#                                 /opt/zentavo/Kelpra/, in build/package/
#   scripts/package.sh --check    a package for the install root
#                                 /tmp/zt-ci-root/ (ZT_CHECK_ROOT), in
#                                 build/package-check/; then, as root, installs
#                                 it with dpkg -i, runs the tools from PATH on
#                                 the demo's driver files laid out under that
#                                 root, looks up the man pages and completion
#                                 by a per-model name, removes the package with
#                                 dpkg -r and checks that nothing is left.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
package=kelpra-tools

check=0
if [ "${1-}" = --check ]; then
  check=1
  root=${ZT_CHECK_ROOT:-/tmp/zt-ci-root/}
  build=build/package-check
else
  root=/opt/zentavo/Kelpra/
  build=build/package
fi

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

step "Building the package for the install root $root (about 1 minute)"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DZT_BUILD_TESTS=OFF -DZT_BUILD_BENCHMARKS=OFF -DZT_INSTALL_ROOT="$root" \
  -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/*.deb)
echo "$deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

step "lintian"
if command -v lintian >/dev/null; then
  # Fails on an error; the warnings that stay are listed in README.
  lintian --fail-on error --tag-display-limit 0 "$deb"
  echo "lintian: no error"
else
  echo "lintian is not installed: not checked"
fi

[ "$check" -eq 1 ] || exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: the package is not installed (dpkg -i needs root)."
  exit 0
fi
installed() {
  [[ $(dpkg-query -W -f '${Status}' "$package" 2>/dev/null || true) == \
    *" ok installed" ]]
}
if installed; then
  fail "$package is installed already; remove it first (dpkg -r $package)"
fi

step "Installing it, with the demo's driver files under $root"
inf=${root}kv350e/inf
rm -rf "$root"
mkdir -p "${root}kv350e"
cp -r demo/kv350e/inf "${root}kv350e/"
chmod 0666 "$inf"/*
trap 'dpkg -r "$package" >/dev/null 2>&1 || true; rm -rf "$root"' EXIT
cmake --install "$build" --component standin >/dev/null
dpkg -i "$deb"
dpkg -L "$package" >"$build/installed-files"

step "Running the tools from PATH"
cd /
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
[ "$(command -v ztsettings_kv350e)" = /usr/bin/ztsettings_kv350e ] ||
  fail "ztsettings_kv350e is not /usr/bin/ztsettings_kv350e"
[ "$(readlink /usr/bin/ztsettings_kv350e)" = ztsettings ] ||
  fail "ztsettings_kv350e is no link to ztsettings"
listing=$(ztsettings_kv350e -P KV350E)
head -n 2 <<<"$listing"
[ "$(head -n 1 <<<"$listing")" = "Usage on KV350E:" ] || fail "listing"
ztsettings_kv350e -P KV350E -media 62x100 -copy 3
grep -qx 'MediaSize=62x100' "$inf/ztkv350erc" || fail "rc file not changed"
grep -qx 'Copies=3' "$inf/ztkv350erc" || fail "rc file not changed"
ztpapertoollpr_kv350e -P KV350E -n "Shelf Label" -w 29 -h 70
listing=$(ztsettings_kv350e -P KV350E)
grep -q '^   Shelf Label *: Shelf Label$' <<<"$listing" ||
  fail "the new label format is not listed"
ztpapertoollpr_kv350e -P KV350E -d "Shelf Label"
echo "ztsettings_kv350e and ztpapertoollpr_kv350e ran from PATH"

step "Man pages and completion by per-model name"
for tool in ztsettings ztpapertoollpr; do
  page=$(man -w "${tool}_kv350e")
  echo "man ${tool}_kv350e: $page"
  text=$(LC_ALL=C MANWIDTH=200 man "${tool}_kv350e" 2>/dev/null)
  grep -q "^NAME" <<<"$text" && grep -q "$root<model>/inf/" <<<"$text" ||
    fail "man ${tool}_kv350e does not show the page for the install root"
done
replies=$(bash -c '
  source /usr/share/bash-completion/bash_completion 2>/dev/null ||
    source /usr/share/bash-completion/completions/ztsettings_kv350e
  _completion_loader ztsettings_kv350e 2>/dev/null || true
  COMP_LINE="ztsettings_kv350e -P KV350E -media 62x1"
  COMP_POINT=${#COMP_LINE}
  COMP_WORDS=(ztsettings_kv350e -P KV350E -media 62x1); COMP_CWORD=4
  "$(complete -p ztsettings_kv350e | sed "s/.*-F \([^ ]*\) .*/\1/")" \
    ztsettings_kv350e 62x1 -media
  echo "${COMPREPLY[*]}"')
echo "completion of ztsettings_kv350e -P KV350E -media 62x1: $replies"
[ "$replies" = "62x100" ] || fail "completion"

step "Removing it"
dpkg -r "$package"
trap - EXIT
installed && fail "$package is still installed"
left=0
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    # Folders that other packages share stay, with their files.
    [ -d "$path" ] && [ ! -L "$path" ] && [ -n "$(ls -A "$path")" ] && continue
    echo "left behind: $path"
    left=1
  fi
done <"$top/$build/installed-files"
[ "$left" -eq 0 ] || fail "files of $package were left behind"
rm -rf "$root"
echo "Package installed, run and removed; nothing left behind."
