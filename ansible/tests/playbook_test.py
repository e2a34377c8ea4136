#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The collection kelpra.label_printer at work, through ansible-playbook.

Runs playbooks against this machine (-c local) on the model kv350e of an
install root that holds the demo's driver files, with a paper tool that
writes down every call before it runs the stand-in, and checks:

- check mode reports the changes and changes no byte of any driver file;
- the first run applies them, the second reports changed=0 and calls no
  paper tool, and leaves every file as it was;
- --diff shows a setting's old and new value;
- a refused value fails the task with the settings tool's message and exit
  status and changes nothing, even beside a value that would be taken;
- state: absent twice deletes once; a format of another size is replaced;
  a format that the label format tool refuses, or that its paper tool
  fails to register, fails the task with the tool's output and status;
- a name that is not UTF-8 goes through name_base64;
- ansible-doc renders both modules.

Two ways to run it:

  playbook_test.py --sandbox DIR --collections DIR --settings PROGRAM
                   --papertool PROGRAM --state PROGRAM --standin PROGRAM
      the programs of a build made for the install root DIR/root/, which
      the test lays out anew, and the collection from the source tree;
  playbook_test.py --installed --root DIR
      the installed package and collection, on driver files laid out below
      DIR (scripts/driver-files.sh).

Skips (status 77) when ansible-playbook is not installed.
"""

import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIP = 77
ANSIBLE_PLAYBOOK = shutil.which("ansible-playbook") or \
    "/usr/bin/ansible-playbook"
ANSIBLE_DOC = shutil.which("ansible-doc") or "/usr/bin/ansible-doc"
DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                    "demo", "kv350e", "inf")
# A playbook that takes this long has hung.
HANG = 600

ARGS = None      # the command line
ROOT = None      # the install root
TOOLS = None     # the folder of the programs, or None for the installed ones
WORK = None      # the test's own folder


def inf(name=""):
    return os.path.join(ROOT, "kv350e", "inf", name)


def lpd(name=""):
    return os.path.join(ROOT, "kv350e", "lpd", name)


def snapshot():
    """Every file of the model's folders, with its bytes, mode and inode
    (a replaced file gets a new one)."""
    files = {}
    for folder in (inf(), lpd()):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name in ("calls", "fail"):
                continue
            status = os.stat(path)
            with open(path, "rb") as f:
                files[path] = (f.read(), status.st_mode, status.st_ino)
    return files


def paper_tool_calls():
    try:
        with open(lpd("calls"), "rb") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def wrap_paper_tool():
    """Puts a paper tool that writes its arguments down before it runs the
    real one in place of the model's; while a file "fail" lies beside it,
    it fails instead."""
    tool = lpd("ztpapertoolcups")
    shutil.move(tool, tool + ".real")
    with open(tool, "w") as f:
        f.write('#!/bin/sh\n'
                'folder=$(dirname "$0")\n'
                'printf "%s\\n" "$*" >>"$folder/calls"\n'
                '[ -e "$folder/fail" ] && exit 1\n'
                'exec "$folder/ztpapertoolcups.real" "$@"\n')
    os.chmod(tool, 0o755)


def lay_out_sandbox():
    global ROOT, TOOLS
    ROOT = os.path.join(ARGS.sandbox, "root")
    shutil.rmtree(ARGS.sandbox, ignore_errors=True)
    shutil.copytree(DEMO, inf())
    for name in os.listdir(inf()):
        os.chmod(inf(name), 0o666)
    os.makedirs(lpd())
    shutil.copy(ARGS.standin, lpd("ztpapertoolcups"))
    TOOLS = os.path.join(ARGS.sandbox, "bin")
    os.makedirs(TOOLS)
    for name, program in (("ztsettings_kv350e", ARGS.settings),
                          ("ztpapertoollpr_kv350e", ARGS.papertool),
                          ("ztstate", ARGS.state)):
        os.symlink(os.path.abspath(program), os.path.join(TOOLS, name))


def environment():
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": WORK,
        "LC_ALL": "C.UTF-8",
        "ANSIBLE_CONFIG": os.path.join(WORK, "ansible.cfg"),
        "ANSIBLE_LOCAL_TEMP": os.path.join(WORK, "tmp"),
        "ANSIBLE_REMOTE_TEMP": os.path.join(WORK, "tmp"),
        "ANSIBLE_NOCOLOR": "1",
        "ANSIBLE_RETRY_FILES_ENABLED": "0",
        "ANSIBLE_PYTHON_INTERPRETER": "/usr/bin/python3",
        "ANSIBLE_LOCALHOST_WARNING": "0",
        # No compiled files in the source tree or the installed collection.
        "PYTHONDONTWRITEBYTECODE": "1",
    }
    if ARGS.collections:
        env["ANSIBLE_COLLECTIONS_PATH"] = os.path.abspath(ARGS.collections)
    return env


def task_args(**fields):
    fields.setdefault("model", "kv350e")
    fields.setdefault("printer", "KV350E")
    if TOOLS is not None:
        fields["tools_dir"] = TOOLS
    return fields


def playbook(*tasks):
    return [{"hosts": "localhost", "gather_facts": False,
             "tasks": [{"name": "task %d" % i, module: args}
                       for i, (module, args) in enumerate(tasks)]}]


def settings_task(settings, **fields):
    return ("kelpra.label_printer.printer_settings",
            task_args(settings=settings, **fields))


def format_task(**fields):
    return ("kelpra.label_printer.label_format", task_args(**fields))


class Run:
    """One ansible-playbook run: its status, output, and, with the test's
    own callback (callback_plugins/), each task's result and the host's
    totals."""

    def __init__(self, plays, *options, callback="test_results"):
        path = os.path.join(WORK, "playbook.yml")
        with open(path, "w") as f:
            json.dump(plays, f)  # JSON is YAML
        env = environment()
        env["ANSIBLE_STDOUT_CALLBACK"] = callback
        env["ANSIBLE_CALLBACK_PLUGINS"] = os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "callback_plugins")
        done = subprocess.run(
            [ANSIBLE_PLAYBOOK, "-i", "localhost,", "-c", "local", path,
             *options], env=env, cwd=WORK, stdin=subprocess.DEVNULL,
            capture_output=True, text=True, timeout=HANG)
        self.status = done.returncode
        self.out = done.stdout
        self.err = done.stderr
        self.results, self.stats = [], {}
        if callback == "test_results":
            report = json.loads(self.out)
            self.results = report["results"]
            self.stats = report["stats"]["localhost"]

    def __repr__(self):
        return "status %d\n%s\n%s" % (self.status, self.out, self.err)


def setup():
    """The tasks that set up a printer: two formats, and settings that
    select one."""
    return [
        format_task(name="Shelf Label", width=29, height=70),
        format_task(name="Box", width=62, height=100),
        settings_task({"media": "Shelf Label", "copy": 3, "cutend": False,
                       "brit": -1, "half": "DITHER"}),
    ]


class PlaybookTest(unittest.TestCase):
    """In order: each step starts from the files the one before left."""

    def test_1_check_mode_changes_nothing(self):
        before, calls = snapshot(), paper_tool_calls()
        run = Run(playbook(*setup()), "--check")
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stats["changed"], 3, run)
        self.assertEqual(snapshot(), before)
        self.assertEqual(paper_tool_calls(), calls)

    def test_2_the_first_run_applies(self):
        run = Run(playbook(*setup()))
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stats["changed"], 3, run)
        shelf = run.results[0]["format"]
        self.assertEqual((shelf["name"], shelf["width"], shelf["height"]),
                         ("Shelf Label", 29, 70))
        with open(inf("ztkv350erc"), "rb") as f:
            rc = f.read().decode()
        for line in ("Copies=3", "CutAtEnd=OFF", "Brightness=-1",
                     "Halftone=DITHER", "MediaSize=" + shelf["id"]):
            self.assertIn("\n" + line + "\n", rc)
        self.assertEqual(run.results[2]["after"]["media"], "Shelf Label")
        # Each addition deletes the name first, then registers it.
        self.assertEqual(len(paper_tool_calls()), 4)

    def test_3_the_second_run_changes_nothing(self):
        before, calls = snapshot(), paper_tool_calls()
        run = Run(playbook(*setup()))
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stats["changed"], 0, run)
        self.assertEqual(run.stats["ok"], 3, run)
        self.assertEqual(paper_tool_calls(), calls)
        self.assertEqual(snapshot(), before)

    def test_4_diff_shows_the_old_and_new_value(self):
        run = Run(playbook(settings_task({"copy": 5, "media": "Box",
                                          "cutend": False})),
                  "--diff", callback="default")
        self.assertEqual(run.status, 0, run)
        lines = run.out.splitlines()
        for line in ("-copy: 3", "+copy: 5", "-media: Shelf Label",
                     "+media: Box", " cutend: OFF"):
            self.assertIn(line, lines, run)
        self.assertIn("changed=1", run.out)

    def test_5_a_refused_value_fails_and_changes_nothing(self):
        cases = [
            ({"copy": 5000}, 12, "Error: -copy 5000 :out of setting range !!"),
            ({"copy": 7, "media": "62X4"}, 11,
             "Error: -media 62X4 :prohibited item is selected !!"),
            ({"cutend": "on"}, 2, "Error: -cutend on :invalid option !!"),
        ]
        for settings, status, message in cases:
            with self.subTest(settings=settings):
                before = snapshot()
                run = Run(playbook(settings_task(settings)))
                self.assertNotEqual(run.status, 0, run)
                result = run.results[0]
                self.assertTrue(result["failed"], run)
                self.assertEqual(result["msg"], message)
                self.assertEqual(result["rc"], status)
                self.assertEqual(snapshot(), before)
        run = Run(playbook(settings_task({"bogus": 1})))
        self.assertIn("bogus is no option", run.results[0]["msg"])

    def test_6_absent_twice_deletes_once(self):
        calls = paper_tool_calls()
        absent = format_task(name="Box", state="absent")
        run = Run(playbook(absent, absent))
        self.assertEqual(run.status, 0, run)
        self.assertEqual([r["changed"] for r in run.results], [True, False])
        self.assertEqual(paper_tool_calls(), calls + [b"-P KV350E -d Box -show 1"])
        self.assertIsNone(run.results[1]["format"])
        # The default rc file's choice of the deleted format went back.
        with open(inf("ztkv350erc"), "rb") as f:
            self.assertIn(b"\nMediaSize=29x90\n", f.read())

    def test_7_a_failing_label_tool_fails_the_task(self):
        # A width of 0: the tool's usage banner and status 0; a paper tool
        # that fails: the label tool's status 255 and no output.
        cases = [(0, False, 0, "ztpapertoollpr_kv350e"),
                 (30, True, 255, "ztpapertoollpr_kv350e ended with status "
                  "255 and the format is not as asked")]
        for width, paper_tool_fails, status, message in cases:
            with self.subTest(width=width, paper_tool_fails=paper_tool_fails):
                before = snapshot()
                if paper_tool_fails:
                    open(lpd("fail"), "w").close()
                try:
                    run = Run(playbook(format_task(name="Wide", width=width,
                                                   height=10)))
                finally:
                    if paper_tool_fails:
                        os.remove(lpd("fail"))
                self.assertNotEqual(run.status, 0, run)
                result = run.results[0]
                self.assertTrue(result["failed"])
                self.assertEqual(result["rc"], status)
                self.assertIn(message, result["msg"])
                self.assertIsNone(result["format"])
                self.assertEqual(snapshot(), before)

    def test_7b_another_size_replaces_the_format(self):
        run = Run(playbook(format_task(name="Shelf Label", width=29,
                                       height=80)))
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stats["changed"], 1, run)
        deleted, added = paper_tool_calls()[-2:]
        self.assertEqual(deleted, b"-P KV350E -d Shelf Label -show 1")
        self.assertTrue(added.startswith(
            b"-P KV350E -n Shelf Label -w 29 -h 80 -specid "), added)
        entry = run.results[0]["format"]
        self.assertEqual((entry["name"], entry["width"], entry["height"]),
                         ("Shelf Label", 29, 80))
        with open(inf("ztkv350efunc"), "rb") as f:
            self.assertEqual(f.read().count(b"/Shelf Label\n"), 1)

    def test_8_a_name_that_is_not_utf8(self):
        name = b"caf\xe9 \xff"
        encoded = base64.b64encode(name).decode()
        present = format_task(name_base64=encoded, width=38, height=90)
        absent = format_task(name_base64=encoded, state="absent")
        run = Run(playbook(present, present, absent, absent))
        self.assertEqual(run.status, 0, run)
        self.assertEqual([r["changed"] for r in run.results],
                         [True, False, True, False])
        with open(inf("ztkv350efunc"), "rb") as f:
            self.assertNotIn(name, f.read())
        added = b"-P KV350E -n " + name + b" -w 38 -h 90 -specid "
        self.assertEqual(
            [call.startswith(added) for call in paper_tool_calls()[-3:]],
            [False, True, False])

    def test_9_ansible_doc_renders_both_modules(self):
        for module in ("printer_settings", "label_format"):
            done = subprocess.run(
                [ANSIBLE_DOC, "kelpra.label_printer." + module],
                env=environment(), cwd=WORK, capture_output=True, text=True,
                stdin=subprocess.DEVNULL, timeout=HANG)
            self.assertEqual((done.returncode, done.stderr), (0, ""), module)
            for part in ("OPTIONS", "EXAMPLES", "RETURN VALUES",
                         "kelpra.label_printer." + module):
                self.assertIn(part, done.stdout, module)


def main():
    global ARGS, ROOT, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--installed", action="store_true")
    parser.add_argument("--root")
    for option in ("sandbox", "collections", "settings", "papertool",
                   "state", "standin"):
        parser.add_argument("--" + option)
    ARGS, rest = parser.parse_known_args()
    if not os.access(ANSIBLE_PLAYBOOK, os.X_OK):
        print("ansible-playbook is not installed: skipped")
        return SKIP
    WORK = tempfile.mkdtemp(prefix="kelpra-ansible-")
    try:
        with open(os.path.join(WORK, "ansible.cfg"), "w") as f:
            f.write("")
        if ARGS.installed:
            ROOT = ARGS.root
        else:
            lay_out_sandbox()
        wrap_paper_tool()
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False,
                                verbosity=2)
        return 0 if program.result.wasSuccessful() else 1
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
        if ARGS.installed:
            tool = lpd("ztpapertoolcups")
            if os.path.exists(tool + ".real"):
                shutil.move(tool + ".real", tool)
            if os.path.exists(lpd("calls")):
                os.remove(lpd("calls"))


if __name__ == "__main__":
    sys.exit(main())
