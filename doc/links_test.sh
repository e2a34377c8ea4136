#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that every relative link of the Markdown documents (README.md and
# doc/*.md) leads to a file or folder of the source tree: [text](path) and
# [text](path#part), the path taken from the document's own folder, and
# #part, where path is a Markdown document, to one of its headings (as
# written in a link: lower case, blanks as dashes, no punctuation). Links
# with a scheme (https:, mailto:) and links within the document (#part) are
# not checked.
# Usage: links_test.sh <source folder>
set -euo pipefail
cd "$1"
failed=0

# anchors <document>: the link names of its headings.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr '[:upper:]' '[:lower:]' |
    sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}
checked=0
for document in README.md doc/*.md; do
  [ -e "$document" ] || continue
  folder=$(dirname "$document")
  # One link per line: the target between "](" and the next ")".
  while IFS= read -r target; do
    case $target in
      '' | '#'* | *://* | mailto:*) continue ;;
    esac
    path=${target%%#*}
    checked=$((checked + 1))
    if [ ! -e "$folder/$path" ]; then
      echo "FAIL: $document links to $target, which is not in the tree"
      failed=1
    elif [[ $target == *'#'* && $path == *.md ]] &&
      ! anchors "$folder/$path" | grep -qxF -- "${target#*#}"; then
      echo "FAIL: $document links to $target, a heading $path does not have"
      failed=1
    fi
  done < <(grep -o '](\([^)]*\))' "$document" | sed 's/^](\(.*\))$/\1/')
done
[ "$checked" -gt 0 ] || {
  echo "FAIL: no relative link found in README.md"
  failed=1
}
[ "$failed" -eq 0 ] || exit 1
echo "links: every relative link of README.md and doc/*.md leads into the tree"
