#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages kelpra-tools and kelpra-tools-ansible (the
# Ansible collection) the Debian way and checks them with lintian: installs
# the Debian packages it lacks (scripts/packages.sh), makes the source
# package (debian/) in build/package/, unpacks it there and runs
# dpkg-buildpackage -us -uc -b in it, which leaves the .deb files, the
# .buildinfo and the .changes in build/package/. The build's output goes to
# a log beside it; a line per debhelper step and the build's percentage
# show how far it is.
#
#   scripts/package.sh           build and lintian (DEB_BUILD_OPTIONS as set,
#                                e.g. nocheck to skip the tests)
#   scripts/package.sh --check   what CI runs: also checks that a -dbgsym
#                                package is made, that a second build in
#                                another folder gives byte-identical .deb
#                                files, that Installed-Size matches what is
#                                installed, and, as root, runs the autopkgtest
#                                on this machine (null runner) and removes the
#                                packages again.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
. scripts/progress.sh
top=$PWD
package=kelpra-tools
out=build/package
again=build/package-again/in/another/folder

check=0
case ${1-} in
  --check) check=1 ;;
  '') ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

if [ "$check" -eq 1 ]; then
  ensure_packages "${package_check_packages[@]}"
else
  ensure_packages "${package_packages[@]}"
fi

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
changes=$out/${package}_${version}_$arch.changes
deb=${package}_${version}_$arch.deb
dbgsym=${package}-dbgsym_${version}_$arch.deb
# The Ansible collection's package, for every architecture.
ansible_package=${package}-ansible
ansible_deb=${ansible_package}_${version}_all.deb

# build <folder>: unpacks the source package into <folder>/ and builds the
# binary packages there; they land in the folder above it.
build() {
  rm -rf "$1"
  mkdir -p "$(dirname "$1")"
  if ! dpkg-source -x "$out/${package}_$version.dsc" "$1" >"$1.log" 2>&1; then
    tail -n 40 "$1.log" >&2
    fail "unpacking the source package into $1 failed: see $1.log"
  fi
  (cd "$1" && run_logged "$top/$1.log" "dpkg-buildpackage in $1" \
    nice dpkg-buildpackage -us -uc -b) ||
    fail "the build in $1 failed: see $1.log"
}

step "Source package $package $version in $out/"
rm -rf "$out"
mkdir -p "$out"
(cd "$out" && dpkg-source -b "$top" >/dev/null)
ls "$out"

step "Binary packages: dpkg-buildpackage -us -uc -b" \
  "(DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-})"
build "$out/$package-$version"
grep -E '^dpkg-deb: building' "$out/$package-$version.log"
dpkg-deb --info "$out/$deb" | sed -n '/Package:/,$p'
dpkg-deb --info "$out/$ansible_deb" | sed -n '/Package:/,$p'

step "lintian -I --pedantic"
if command -v lintian >/dev/null; then
  # Fails on an error or a warning; the tags that stay are listed in
  # doc/building.md.
  lintian -I --pedantic --fail-on error,warning --tag-display-limit 0 \
    "$changes" "$out/${package}_$version.dsc"
  echo "lintian: no error, no warning"
elif [ "$check" -eq 1 ]; then
  fail "lintian is not installed"
else
  echo "lintian is not installed: not checked"
fi

[ "$check" -eq 1 ] || exit 0

step "The -dbgsym package"
[ -f "$out/$dbgsym" ] || fail "no $dbgsym"
debug=$(dpkg-deb --contents "$out/$dbgsym" | grep -c '/usr/lib/debug/.build-id/.*\.debug$' || true)
[ "$debug" -gt 0 ] || fail "$dbgsym holds no debugging information"
echo "$dbgsym: debugging information for $debug files"

step "Installed-Size against the installed files"
# As dpkg counts them: each file's size rounded up to a KiB, and one KiB for
# each folder and link (du's blocks would count a small file as 4 KiB).
for file in "$deb" "$ansible_deb"; do
  contents=$out/contents
  rm -rf "$contents"
  dpkg-deb -x "$out/$file" "$contents"
  size=$(dpkg-deb -f "$out/$file" Installed-Size)
  used=$(find "$contents" -mindepth 1 \( -type f -printf '%s\n' \) -o \
    \( ! -type f -printf 'x\n' \) |
    awk '{ n += ($1 == "x" ? 1 : int(($1 + 1023) / 1024)) } END { print n }')
  echo "$file: Installed-Size: $size KiB; files: $used KiB"
  [ $((size * 10)) -ge $((used * 9)) ] &&
    [ $((size * 10)) -le $((used * 11)) ] ||
    fail "$file: Installed-Size is not within 10% of its files"
done

step "Reproducible: a second build in $again/"
build "$again/$package-$version"
for file in "$deb" "$dbgsym" "$ansible_deb"; do
  if cmp "$out/$file" "$again/$file"; then
    echo "$file: byte-identical ($(sha256sum <"$out/$file" | cut -d' ' -f1))"
  else
    command -v diffoscope >/dev/null &&
      diffoscope "$out/$file" "$again/$file" || true
    fail "$file differs between the two builds"
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  echo "Not root: the autopkgtest is not run (it installs the package)."
  exit 0
fi
# installed <package>...: whether every package named is installed.
installed() {
  local name
  for name in "$@"; do
    [[ $(dpkg-query -W -f '${Status}' "$name" 2>/dev/null || true) == \
      *" ok installed" ]] || return 1
  done
}
for name in "$package" "$ansible_package"; do
  installed "$name" && fail "$name is installed already; remove it first"
done

step "autopkgtest (null runner: on this machine)"
trap 'dpkg -r "$ansible_package" "$package" >/dev/null 2>&1 || true' EXIT
autopkgtest -B "$out/$deb" "$out/$ansible_deb" "$out/$package-$version/" \
  -- null || fail "autopkgtest failed"
installed "$package" "$ansible_package" ||
  fail "$package and $ansible_package were not installed by" \
  "autopkgtest"
dpkg -L "$package" "$ansible_package" >"$out/installed-files"

step "Removing them"
dpkg -r "$ansible_package" "$package"
trap - EXIT
for name in "$package" "$ansible_package"; do
  installed "$name" && fail "$name is still installed"
done
left=0
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    # Folders that other packages share stay, with their files.
    [ -d "$path" ] && [ ! -L "$path" ] && [ -n "$(ls -A "$path")" ] && continue
    echo "left behind: $path"
    left=1
  fi
done <"$out/installed-files"
[ "$left" -eq 0 ] || fail "files of the packages were left behind"
echo "Packages built twice alike, tested, installed, removed; nothing left."
