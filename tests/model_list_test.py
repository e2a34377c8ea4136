#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""The model list is kept once, in the model table of common/model.cc; every
other copy must name the same models in the same order:

- CMakeLists.txt: set(ZT_ALL_MODELS ...);
- the Ansible collection: each list assigned to MODELS in a Python file, and
  each "choices: [...]" line of a documentation block that names a model;
- doc/ztstate.schema.json: the enum of the member "model";
- README.md and the man-page sources doc/*.scd.in: each paragraph that names
  three models or more names every model, first in table order, and no text
  names a model that the table lacks.

Then each copy is doctored in a copy of the tree, one model renamed and then
two swapped, and the check must fail there, naming that file.

Usage: model_list_test.py <source folder>
"""

import ast
import json
import os
import re
import shutil
import sys
import tempfile

MODEL_TABLE = "common/model.cc"
CMAKE = "CMakeLists.txt"
SCHEMA = "doc/ztstate.schema.json"
COLLECTION = "ansible/ansible_collections/kelpra/label_printer"
# A model short name as the family spells them: "kv", a three-digit token,
# then lower-case letters; inside a file name ("ztkv350erc") it is no name.
EDGE = r"(?<![A-Za-z0-9])%s(?![A-Za-z0-9])"
MODEL_NAME = re.compile(EDGE % r"kv[0-9]{3}[a-z]*")
# The smallest number of models in a paragraph that makes it a list of them.
LIST_PARAGRAPH_MODELS = 3


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def table_rows(root):
    """The (token, short name) rows of the model table, in table order."""
    return re.findall(r'\{"([0-9]{3})", "([a-z0-9]+)", "[A-Z0-9]*"\}',
                      read(root, MODEL_TABLE))


def table_models(root):
    return [name for _, name in table_rows(root)]


def cmake_lists(root):
    found = re.findall(r"^set\(ZT_ALL_MODELS ([^)]*)\)", read(root, CMAKE),
                       re.M)
    return [(CMAKE, names.split()) for names in found]


def schema_lists(root):
    schema = json.loads(read(root, SCHEMA))
    model = schema.get("properties", {}).get("model", {})
    return [(SCHEMA, model["enum"])] if "enum" in model else []


def collection_files(root):
    for folder, _, files in os.walk(os.path.join(root, COLLECTION)):
        for name in sorted(files):
            if name.endswith(".py"):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root)


def collection_lists(root):
    """Each MODELS = [...] and each "choices: [...]" line naming a model."""
    lists = []
    for path in collection_files(root):
        text = read(root, path)
        for node in ast.walk(ast.parse(text, path)):
            if (isinstance(node, ast.Assign)
                    and any(isinstance(t, ast.Name) and t.id == "MODELS"
                            for t in node.targets)):
                lists.append((path, ast.literal_eval(node.value)))
        for choices in re.findall(r"^\s*choices:\s*\[([^\]]*)\]", text, re.M):
            names = [c.strip().strip("'\"") for c in choices.split(",")]
            if any(MODEL_NAME.fullmatch(n) for n in names):
                lists.append((path, names))
    return lists


def doc_files(root):
    yield "README.md"
    for name in sorted(os.listdir(os.path.join(root, "doc"))):
        if name.endswith(".scd.in"):
            yield "doc/" + name


def first_occurrences(names):
    seen = []
    for name in names:
        if name not in seen:
            seen.append(name)
    return seen


def doc_problems(root, models):
    problems = []
    for path in doc_files(root):
        paragraphs = re.split(r"\n\s*\n", read(root, path))
        for paragraph in paragraphs:
            names = MODEL_NAME.findall(paragraph)
            unknown = sorted(set(names) - set(models))
            if unknown:
                problems.append("%s: names no model of the table: %s"
                                % (path, ", ".join(unknown)))
            named = first_occurrences(names)
            if len(named) >= LIST_PARAGRAPH_MODELS and named != models:
                problems.append("%s: lists %s in the paragraph beginning %r"
                                % (path, " ".join(named),
                                   paragraph.strip()[:40]))
        if path == "README.md" and not any(
                first_occurrences(MODEL_NAME.findall(p)) == models
                for p in paragraphs):
            problems.append("README.md: no paragraph lists the models")
    return problems


def problems_of(root):
    """What disagrees with the model table, one text each; empty when all
    copies agree."""
    models = table_models(root)
    if not models:
        return ["%s: no model table found" % MODEL_TABLE]
    problems = ["%s: %s lacks its token %s" % (MODEL_TABLE, name, token)
                for token, name in table_rows(root) if token not in name]
    required = {CMAKE: cmake_lists(root), SCHEMA: schema_lists(root),
                COLLECTION: collection_lists(root)}
    for where, lists in required.items():
        if not lists:
            problems.append("%s: no model list found" % where)
        for path, names in lists:
            if names != models:
                problems.append("%s: lists %s" % (path, " ".join(names)))
    collection = [path for path, _ in required[COLLECTION]]
    if not any(path.endswith("/module_utils/kelpra_tools.py")
               for path in collection):
        problems.append("%s: no MODELS list in module_utils" % COLLECTION)
    if not any("/module_utils/" not in path for path in collection):
        problems.append("%s: no choices list of the models in the modules' "
                        "documentation" % COLLECTION)
    return problems + doc_problems(root, models)


def copies(root):
    """Every file that holds a copy of the list, the table included."""
    paths = [MODEL_TABLE, CMAKE, SCHEMA]
    paths += sorted({path for path, _ in collection_lists(root)})
    paths += [p for p in doc_files(root)
              if MODEL_NAME.search(read(root, p))]
    return paths


def doctorings(models):
    """(what, change of a text): one model renamed, two models swapped."""
    renamed, first, second = models[2], models[1], models[2]

    def rename(text):
        return re.sub(EDGE % renamed, renamed + "x", text)

    def swap(text):
        return re.sub(EDGE % ("(%s|%s)" % (first, second)),
                      lambda m: second if m.group(1) == first else first,
                      text)
    return [("%s renamed" % renamed, rename),
            ("%s and %s swapped" % (first, second), swap)]


def tree_copy(root, into):
    for path in copies(root) + list(collection_files(root)):
        target = os.path.join(into, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(root, path), target)


def main():
    root = sys.argv[1]
    failed = False
    problems = problems_of(root)
    for problem in problems:
        print("model list:", problem)
        failed = True
    models = table_models(root)
    paths = copies(root)
    with tempfile.TemporaryDirectory() as scratch:
        for path in paths:
            for what, change in doctorings(models):
                tree = os.path.join(scratch, "tree")
                shutil.rmtree(tree, ignore_errors=True)
                tree_copy(root, tree)
                doctored = os.path.join(tree, path)
                with open(doctored, encoding="utf-8") as f:
                    text = f.read()
                with open(doctored, "w", encoding="utf-8") as f:
                    f.write(change(text))
                found = problems_of(tree)
                # A doctored table disagrees with every copy; a doctored
                # copy must be named itself.
                named = any(p.startswith(path) for p in found)
                if not found or (path != MODEL_TABLE and not named):
                    print("model list: %s with %s passes the check"
                          % (path, what))
                    failed = True
    if not failed:
        print("model list: %d models, the same in %d files; each file "
              "doctored fails" % (len(models), len(paths)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
