#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The collection's own checks as the Ansible ecosystem makes them, with
# Debian's packages alone:
# - `ansible-test sanity`, every test that needs no download (the others
#   build a virtual environment and install pinned versions with pip, which
#   needs a Python package index);
# - validate-modules, pylint and pep8 as ansible-test runs them, with its
#   own configurations, but with Debian's python3-voluptuous, pylint and
#   pycodestyle.
# The collection is copied to a folder of its own, a git repository with
# every file added, since ansible-test tests the files that git knows.
#
#   sanity.sh <collection folder>
set -euo pipefail
collection=$(cd "$1" && pwd)
python=${PYTHON:-/usr/bin/python3}
for tool in ansible-test git; do
  command -v "$tool" >/dev/null || {
    echo "$tool is not installed: skipped"
    exit 77
  }
done
for module in pylint pycodestyle voluptuous; do
  "$python" -c "import $module" 2>/dev/null || {
    echo "Python's $module is not installed (Debian: pylint, pycodestyle," \
      "python3-voluptuous): skipped"
    exit 77
  }
done
version=$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')
sanity_root=$("$python" -c 'import ansible_test, os; print(os.path.join(os.path.dirname(ansible_test.__file__), "_util", "controller", "sanity"))')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/ansible_collections/kelpra/label_printer
mkdir -p "$copy"
cp -a "$collection"/. "$copy"/
find "$copy" -name __pycache__ -prune -exec rm -rf {} +
cd "$copy"
git init -q
git add -A
git -c user.name=sanity -c user.email=sanity@localhost commit -q -m sanity

export HOME=$work ANSIBLE_COLLECTIONS_PATH=$work PYTHONDONTWRITEBYTECODE=1
status=0
echo "== ansible-test sanity (the tests that need no download)"
needs_download=(ansible-doc import pep8 pylint runtime-metadata
  validate-modules yamllint)
ansible-test sanity --python "$version" --color no \
  "${needs_download[@]/#/--skip-test=}" || status=1

mapfile -t python_files < <(git ls-files '*.py')
echo "== pep8 (pycodestyle, ansible-test's settings)"
mapfile -t ignored < <(grep -v -e '^#' -e '^$' "$sanity_root/pep8/current-ignore.txt")
IFS=, ignore="${ignored[*]}"
"$python" -m pycodestyle --max-line-length 160 --config /dev/null \
  --ignore "$ignore" "${python_files[@]}" || status=1

echo "== pylint (ansible-test's collection configuration and plugins)"
plugins=$(cd "$sanity_root/pylint/plugins" && ls *.py | sed 's/\.py$//' | paste -sd,)
PYTHONPATH=$sanity_root/pylint/plugins:$work \
PYLINTHOME=$work/pylint \
ANSIBLE_TEST_MODULES_PATH=$copy/plugins/modules/ \
ANSIBLE_TEST_MODULE_UTILS_PATH=$copy/plugins/module_utils/ \
  "$python" -m pylint --jobs 0 --reports n --max-line-length 160 \
  --max-complexity 20 --rcfile "$sanity_root/pylint/config/collection.cfg" \
  --load-plugins "$plugins,pylint.extensions.mccabe" \
  --collection-name kelpra.label_printer --collection-version 1.0.0 \
  "${python_files[@]}" || status=1

echo "== validate-modules"
mapfile -t modules < <(git ls-files 'plugins/modules/*.py')
# --arg: the check of each module's argument definitions against its
# documentation (validate-modules takes the option's unique beginning).
out=$(PYTHONPATH=$work:$sanity_root/validate-modules \
  "$python" "$sanity_root/validate-modules/validate.py" --format json \
  --arg --collection ansible_collections/kelpra/label_printer --collection-version 1.0.0 \
  "${modules[@]}") || [ $? -eq 3 ] || status=1
# Errors that the ignore file of tests/sanity/ names are not errors.
"$python" - "$out" tests/sanity/ignore-2.14.txt <<'PY' || status=1
import json, sys
messages = json.loads(sys.argv[1] or "{}")
ignored = set()
try:
    with open(sys.argv[2]) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                path, code = line.split()[:2]
                ignored.add((path, code.split(":")[-1]))
except FileNotFoundError:
    pass
errors = [(path, e) for path, report in messages.items()
          for e in report["errors"] if (path, e["code"]) not in ignored]
for path, error in errors:
    print("%s:%s: %s %s" % (path, error.get("line", 0), error["code"],
                            error["msg"]))
sys.exit(1 if errors else 0)
PY
[ $status -eq 0 ] && echo "== all passed"
exit $status
