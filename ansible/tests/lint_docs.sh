#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# ansible-lint on every playbook that the documents show: each ```yaml block
# of README.md, doc/*.md and the collection's README.md that holds a play
# (a list whose items have "hosts:"), with the collection from the source
# tree, which ansible-lint checks the tasks' options against. Skips (77) without ansible-lint.
#
#   lint_docs.sh <source folder> <folder that holds ansible_collections/>
set -euo pipefail
source_dir=$(cd "$1" && pwd)
collections=$(cd "$2" && pwd)
command -v ansible-lint >/dev/null || {
  echo "ansible-lint is not installed: skipped"
  exit 77
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/playbooks"
/usr/bin/python3 - "$work/playbooks" "$source_dir"/README.md \
  "$source_dir"/doc/*.md \
  "$collections"/ansible_collections/kelpra/label_printer/README.md <<'PY'
import os, re, sys
out = sys.argv[1]
count = 0
for path in sys.argv[2:]:
    with open(path) as f:
        text = f.read()
    for i, block in enumerate(re.findall(r"^```yaml\n(.*?)^```", text,
                                         re.S | re.M)):
        if not re.search(r"^\s*(- )?hosts:", block, re.M):
            continue
        count += 1
        name = "%s-%d.yml" % (os.path.basename(path)[:-3], i + 1)
        with open(os.path.join(out, name), "w") as f:
            f.write("---\n# From %s\n%s" % (os.path.relpath(path), block))
if count == 0:
    sys.exit("no playbook found in the documents")
print("%d playbooks from the documents" % count)
PY
cd "$work"
git init -q
: >ansible.cfg
# Where ansible-lint finds a collection to check the tasks' options against.
mkdir -p .ansible/collections/ansible_collections/kelpra
cp -r "$collections"/ansible_collections/kelpra/label_printer \
  .ansible/collections/ansible_collections/kelpra/
export HOME=$work ANSIBLE_CONFIG=$work/ansible.cfg
status=0
for playbook in playbooks/*.yml; do
  if ansible-lint --offline --nocolor -p "$playbook"; then
    echo "passed: $playbook ($(sed -n 2p "$playbook"))"
  else
    echo "failed: $playbook ($(sed -n 2p "$playbook"))"
    sed -n '1,80p' "$playbook"
    status=1
  fi
done
exit $status
