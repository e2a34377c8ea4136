#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Runs the collection's unit tests (tests/unit/ of the collection) with
Python's unittest, the collection found through ansible_collections/ of the
folder given. Skips (77) without ansible-core.

  unit_test.py <folder that holds ansible_collections/>
"""

import os
import sys
import unittest

SKIP = 77


def main():
    top = os.path.abspath(sys.argv[1])
    try:
        import ansible.module_utils.basic  # noqa: F401
    except ImportError:
        print("ansible-core is not installed: skipped")
        return SKIP
    sys.path.insert(0, top)
    os.environ["PYTHONDONTWRITEBYTECODE"] = "1"
    sys.dont_write_bytecode = True
    suite = unittest.defaultTestLoader.discover(
        os.path.join(top, "ansible_collections", "kelpra", "label_printer",
                     "tests", "unit"), pattern="test_*.py", top_level_dir=top)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if result.testsRun == 0:
        print("no unit test found")
        return 1
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
