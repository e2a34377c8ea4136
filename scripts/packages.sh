# SPDX-License-Identifier: Apache-2.0
# The Debian packages that the scripts need, in one place; sourced by
# scripts/demo.sh, scripts/test.sh, scripts/fuzz.sh, scripts/package.sh and
# .ci/run, from the top of the source tree.
#
# What the build needs is read from debian/control's Build-Depends, what the
# installed package's test needs from debian/tests/control's Depends; only
# the tools beyond those are named here. ensure_packages installs the ones
# that are missing: as root with apt-get, as another user it prints the one
# line to run as root and stops the script.

# The tools beyond debian/control:
# - clang 14 and its runtime, which holds libFuzzer: the sanitized build of
#   the tests and the fuzz targets;
# - LPRng, whose own reading of printcap files the completion's test
#   compares with (the test skips without it), and bash-completion, which
#   the completion's terminal test loads as an administrator's bash would;
# - lintian and autopkgtest, which check the Debian package;
# - the Ansible collection's checks (ansible/tests/): ansible-lint on the
#   documents' playbooks; validate-modules, pylint and pep8 as ansible-test
#   runs them, with Debian's python3-voluptuous, pylint and pycodestyle
#   (ansible-test would install pinned versions with pip); python3-venv, in
#   which ansible-test runs its other sanity tests; git, whose file list
#   ansible-test reads; and sshd and ssh for the fleet test's servers.
sanitizer_packages=(clang-14 libclang-rt-14-dev)
ansible_check_packages=(ansible-lint python3-voluptuous pylint pycodestyle
  python3-venv git openssh-server openssh-client)
completion_test_packages=(lprng bash-completion)
package_check_packages=(lintian autopkgtest)

# control_packages <file> <field> [--no-check]: the packages that a
# relationship field of a Debian control file names, one per line: the first
# of each set of alternatives, without versions, architectures, build
# profiles or ":any"; debhelper-compat becomes debhelper, which provides it.
# With --no-check, those marked <!nocheck> are left out.
control_packages() {
  awk -v field="$2" '
    tolower($0) ~ "^" tolower(field) ":" { on = 1; sub(/^[^:]*:/, ""); print; next }
    on && /^[ \t]/ { print; next }
    { on = 0 }' "$1" |
    tr ',' '\n' |
    if [ "${3-}" = --no-check ]; then grep -v '<!nocheck>'; else cat; fi |
    sed -e 's/|.*//' -e 's/([^)]*)//g' -e 's/<[^>]*>//g' -e 's/\[[^]]*\]//g' \
      -e 's/[[:space:]]//g' -e 's/:any$//' -e 's/^debhelper-compat$/debhelper/' |
    grep -v -e '^$' -e '^@$' -e '^\$'
}

# build_packages [--no-check]: what building the programs (and, without
# --no-check, their tests) needs, debhelper aside, which only the Debian
# package's build uses.
build_packages() {
  echo build-essential
  control_packages debian/control Build-Depends "$@" | grep -vx debhelper
}

# The lists of each script.
mapfile -t demo_packages < <(build_packages --no-check)
mapfile -t test_packages < <(build_packages)
test_packages+=("${sanitizer_packages[@]}" "${completion_test_packages[@]}"
  "${ansible_check_packages[@]}")
# scripts/package.sh: every Build-Depends (debhelper too), dpkg-dev, which
# holds dpkg-buildpackage, and lintian; with --check also autopkgtest and
# what the autopkgtest's tests depend on.
mapfile -t package_packages < <(echo build-essential; echo dpkg-dev
  control_packages debian/control Build-Depends)
package_packages+=(lintian)
mapfile -t package_check_packages < <(printf '%s\n' \
  "${package_packages[@]}" "${package_check_packages[@]}"
  control_packages debian/tests/control Depends)
mapfile -t ci_packages < <(control_packages debian/control Build-Depends;
  control_packages debian/tests/control Depends)
ci_packages+=(build-essential "${test_packages[@]}" "${package_check_packages[@]}")

# ensure_packages <package>...: installs those that are not installed.
ensure_packages() {
  local package status missing=()
  if ! command -v dpkg-query >/dev/null; then
    echo "Not a Debian system: the packages $* are not checked." >&2
    return 0
  fi
  for package in "$@"; do
    status=$(dpkg-query -W -f '${Status}' "$package" 2>/dev/null || true)
    [[ $status == *" ok installed" ]] || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  # Each package once, in the order first named.
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
  if [ "$(id -u)" -ne 0 ]; then
    echo "Debian packages are missing. As root, run:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends" \
      "${missing[*]}" >&2
    exit 1
  fi
  echo "Installing the Debian packages that are missing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
}
