#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The collection kelpra.label_printer at work, through ansible-playbook.

Runs playbooks against this machine (-c local) on the model kv350e of an
install root that holds the demo's driver files, with a paper tool that
writes down every call before it runs the stand-in. Each case starts from
the demo's files laid out anew (and, where it says so, the printer set up
by the tools themselves), so that any case runs alone. It checks:

- check mode reports the changes and changes no byte of any driver file;
  check mode with values, a media or a name that the tools refuse fails
  with their messages, as the run would, and changes nothing;
- the first run applies them, the second reports changed=0 and calls no
  paper tool, and leaves every file as it was;
- one task with a list of formats and exclusive: true makes the formats
  exactly those, with one paper tool run per format that differs;
- --diff shows a setting's old and new value;
- a refused value fails the task with the settings tool's message and exit
  status and changes nothing, even beside a value that would be taken; a
  number that is not a whole number is refused;
- state: absent twice deletes once; a format of another size is replaced;
  a format that the label format tool refuses, or that its paper tool
  fails to register, fails the task with the tool's output and status;
- a change record that a cut-off run left is finished first (in check mode,
  predicted and left), and a record that the tool would not replay fails
  the task with its reason;
- a function file without its [CustomTape] line fails the task before any
  run, naming the file;
- a name that is not UTF-8 goes through name_base64;
- label_printer_info returns ztstate's object;
- ansible-doc renders every module.

Two ways to run it:

  playbook_test.py --sandbox DIR --collections DIR --settings PROGRAM
                   --papertool PROGRAM --state PROGRAM --finish PROGRAM
                   --standin PROGRAM
      the programs of a build made for the install root DIR/root/, laid
      out as an install prefix (bin/ and libexec/kelpra-tools/), which the
      modules get as tools_dir, and the collection from the source tree;
  playbook_test.py --installed --root DIR
      the installed package and collection, on driver files laid out below
      DIR (scripts/driver-files.sh), which the test restores at its end.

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
PRISTINE = None  # the model's folder as the test found or laid it out
PENDING = "ztpapertoollpr.pending"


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
    """The demo's driver files below ARGS.sandbox/root/, and the programs
    as an install prefix lays them out: the model's names in bin/, the
    helpers in libexec/kelpra-tools/."""
    global ROOT, TOOLS
    ROOT = os.path.join(ARGS.sandbox, "root")
    shutil.rmtree(ARGS.sandbox, ignore_errors=True)
    shutil.copytree(DEMO, inf())
    for name in os.listdir(inf()):
        os.chmod(inf(name), 0o666)
    os.makedirs(lpd())
    shutil.copy(ARGS.standin, lpd("ztpapertoolcups"))
    TOOLS = os.path.join(ARGS.sandbox, "prefix", "bin")
    helpers = os.path.join(ARGS.sandbox, "prefix", "libexec", "kelpra-tools")
    os.makedirs(TOOLS)
    os.makedirs(helpers)
    for folder, name, program in (
            (TOOLS, "ztsettings_kv350e", ARGS.settings),
            (TOOLS, "ztpapertoollpr_kv350e", ARGS.papertool),
            (helpers, "ztstate", ARGS.state),
            (helpers, "ztfinish", ARGS.finish)):
        os.symlink(os.path.abspath(program), os.path.join(folder, name))


def keep_pristine():
    """Keeps a copy of the model's folder, to lay it out anew for each
    case."""
    global PRISTINE
    PRISTINE = os.path.join(WORK, "pristine")
    shutil.copytree(os.path.join(ROOT, "kv350e"), PRISTINE, symlinks=True)


def restore_pristine():
    model = os.path.join(ROOT, "kv350e")
    for folder in ("inf", "lpd"):
        shutil.rmtree(os.path.join(model, folder))
        shutil.copytree(os.path.join(PRISTINE, folder),
                        os.path.join(model, folder), symlinks=True)


def program(name):
    if name in ("ztstate", "ztfinish"):
        if TOOLS is None:
            return os.path.join("/usr/libexec/kelpra-tools", name)
        return os.path.join(TOOLS, "..", "libexec", "kelpra-tools", name)
    return os.path.join(TOOLS or "/usr/bin", name)


def run_tool(name, *args):
    """Runs a program as an administrator would; returns its run."""
    return subprocess.run([name, *args], executable=program(name),
                          capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=HANG)


def set_up_printer():
    """The printer as the set-up tasks leave it, made with the tools
    themselves: the formats Shelf Label and Box, and settings that select
    Shelf Label. Then no paper tool call is written down."""
    for args in (("-n", "Shelf Label", "-w", "29", "-h", "70"),
                 ("-n", "Box", "-w", "62", "-h", "100")):
        done = run_tool("ztpapertoollpr_kv350e", "-P", "KV350E", *args)
        assert done.returncode == 0, done
    done = run_tool("ztsettings_kv350e", "-P", "KV350E", "-media",
                    "Shelf Label", "-copy", "3", "-cutend", "OFF", "-brit",
                    "-1", "-half", "DITHER")
    assert done.returncode == 0, done
    if os.path.exists(lpd("calls")):
        os.remove(lpd("calls"))


def state():
    done = run_tool("ztstate", "kv350e", "KV350E")
    assert done.returncode == 0, done
    return json.loads(done.stdout)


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
    """Each case starts from the demo's files, laid out anew."""

    def setUp(self):
        restore_pristine()
        wrap_paper_tool()

    def test_check_mode_changes_nothing(self):
        # The media size is a format that the task before would add.
        before = snapshot()
        run = Run(playbook(
            format_task(formats=[dict(name="Shelf Label", width=29,
                                      height=70),
                                 dict(name="Box", width=62, height=100)]),
            settings_task({"media": "Shelf Label", "copy": 3})), "--check")
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stats["changed"], 2, run)
        self.assertEqual(snapshot(), before)
        self.assertEqual(paper_tool_calls(), [])

    def test_check_mode_fails_where_the_run_would(self):
        # The values that ztstate's checks refuse, with the tools' messages.
        cases = [
            (settings_task({"copy": 5000}), 12,
             "Error: -copy 5000 :out of setting range !!"),
            (settings_task({"reso": 600}), 2,
             "Error: -reso 600 :invalid option !!"),
            (settings_task({"media": "No Such Label"}), 2,
             "Error: -media No Such Label :invalid option !!"),
            (settings_task({"copy": "1e2"}), None,
             "settings.copy: 1e2 is not a whole number"),
            (format_task(name="x" * 33, width=29, height=70), 0,
             "takes a name of 1 to 32 bytes"),
        ]
        before = snapshot()
        for task, status, message in cases:
            with self.subTest(message=message):
                for check in (["--check", "--diff"], []):
                    run = Run(playbook(task), *check)
                    self.assertNotEqual(run.status, 0, run)
                    result = run.results[0]
                    self.assertTrue(result["failed"], run)
                    self.assertIn(message, result["msg"])
                    if status is not None:
                        self.assertEqual(result["rc"], status)
                    self.assertEqual(snapshot(), before)
                    self.assertEqual(paper_tool_calls(), [])

    def test_the_first_run_applies_and_the_second_changes_nothing(self):
        tasks = [
            format_task(name="Shelf Label", width=29, height=70),
            format_task(name="Box", width=62, height=100),
            settings_task({"media": "Shelf Label", "copy": 3,
                           "cutend": False, "brit": -1, "half": "DITHER"}),
        ]
        run = Run(playbook(*tasks))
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

        before, calls = snapshot(), paper_tool_calls()
        run = Run(playbook(*tasks))
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stats["changed"], 0, run)
        self.assertEqual(run.stats["ok"], 3, run)
        self.assertEqual(paper_tool_calls(), calls)
        self.assertEqual(snapshot(), before)

    def test_one_task_makes_the_formats_exactly_those_listed(self):
        set_up_printer()
        task = format_task(exclusive=True, formats=[
            dict(name="Shelf Label", width=29, height=70),
            dict(name="Tag", width=20, height=10)])
        run = Run(playbook(task))
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stats["changed"], 1, run)
        self.assertEqual(sorted(f["name"] for f in run.results[0]["formats"]),
                         ["Shelf Label", "Tag"])
        self.assertEqual(sorted(f["name"] for f in state()["formats"]),
                         ["Shelf Label", "Tag"])
        # Box deleted; Tag added (the addition deletes the name first).
        self.assertEqual(paper_tool_calls()[:2],
                         [b"-P KV350E -d Box -show 1",
                          b"-P KV350E -d Tag -show 1"])
        self.assertEqual(len(paper_tool_calls()), 3)
        before, calls = snapshot(), paper_tool_calls()
        run = Run(playbook(task))
        self.assertEqual(run.stats["changed"], 0, run)
        self.assertEqual((snapshot(), paper_tool_calls()), (before, calls))

    def test_diff_shows_the_old_and_new_value(self):
        set_up_printer()
        run = Run(playbook(settings_task({"copy": 5, "media": "Box",
                                          "cutend": False})),
                  "--diff", callback="default")
        self.assertEqual(run.status, 0, run)
        lines = run.out.splitlines()
        for line in ("-copy: 3", "+copy: 5", "-media: Shelf Label",
                     "+media: Box", " cutend: OFF"):
            self.assertIn(line, lines, run)
        self.assertIn("changed=1", run.out)

    def test_a_refused_value_fails_and_changes_nothing(self):
        set_up_printer()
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

    def test_absent_twice_deletes_once(self):
        set_up_printer()
        absent = format_task(name="Shelf Label", state="absent")
        run = Run(playbook(absent, absent))
        self.assertEqual(run.status, 0, run)
        self.assertEqual([r["changed"] for r in run.results], [True, False])
        self.assertEqual(paper_tool_calls(),
                         [b"-P KV350E -d Shelf Label -show 1"])
        self.assertIsNone(run.results[1]["format"])
        # The default rc file's choice of the deleted format went back.
        with open(inf("ztkv350erc"), "rb") as f:
            self.assertIn(b"\nMediaSize=29x90\n", f.read())

    def test_a_failing_label_tool_fails_the_task(self):
        # A width of 0: refused before any run, as the tool's reading of
        # its command line refuses it; a paper tool that fails: the label
        # tool's status 255 and no output.
        cases = [(0, False, None, "takes a width of 1 to 255 mm"),
                 (30, True, 255, "ztpapertoollpr_kv350e ended with status "
                  "255")]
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
                if status is not None:
                    self.assertEqual(result["rc"], status)
                self.assertIn(message, result["msg"])
                self.assertEqual(snapshot(), before)

    def test_another_size_replaces_the_format(self):
        set_up_printer()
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

    def test_a_cut_off_change_is_finished_first(self):
        set_up_printer()
        box = [f for f in state()["formats"] if f["name"] == "Box"][0]
        # What a run cut off while it added Box leaves: the record of the
        # addition, which the next label format run undoes.
        record = ("ztpapertoollpr pending change\nadd\n6:kv350e\n6:KV350E\n"
                  "3:Box\n15:%s\n0:\n0:\n" % box["id"])
        with open(inf(PENDING), "w") as f:
            f.write(record)
        os.chmod(inf(PENDING), 0o600)
        tasks = [format_task(formats=[
            dict(name="Shelf Label", width=29, height=70),
            dict(name="Box", width=62, height=100)]),
            settings_task({"media": "Shelf Label"})]

        before = snapshot()
        run = Run(playbook(*tasks), "--check")
        self.assertEqual(run.status, 0, run)
        self.assertTrue(run.results[0]["changed"], run)
        self.assertEqual(run.results[0]["pending"]["action"], "add")
        self.assertFalse(run.results[0]["pending"]["finished"])
        self.assertEqual((snapshot(), paper_tool_calls()), (before, []))

        run = Run(playbook(*tasks))
        self.assertEqual(run.status, 0, run)
        self.assertTrue(run.results[0]["pending"]["finished"], run)
        self.assertFalse(os.path.exists(inf(PENDING)))
        # The undoing asked the paper tool to delete Box; Box added again.
        self.assertEqual(paper_tool_calls()[0], b"-P KV350E -d Box -show 1")
        self.assertEqual(sorted(f["name"] for f in state()["formats"]),
                         ["Box", "Shelf Label"])
        self.assertIsNone(state()["pending"])
        run = Run(playbook(*tasks))
        self.assertEqual(run.stats["changed"], 0, run)

    def test_a_record_that_is_not_replayed_fails_the_task(self):
        record = ("ztpapertoollpr pending change\ndelete\n5:kv130\n1:X\n"
                  "3:Box\n15:ZtL03E064A1B2C0\n0:\n0:\n")
        with open(inf(PENDING), "w") as f:
            f.write(record)
        os.chmod(inf(PENDING), 0o600)
        before = snapshot()
        for check in (["--check"], []):
            run = Run(playbook(settings_task({"copy": 2})), *check)
            self.assertNotEqual(run.status, 0, run)
            self.assertIn(inf(PENDING) + ": change record not replayed: ",
                          run.results[0]["msg"])
            self.assertEqual(snapshot(), before)

    def test_a_function_file_without_its_place_for_formats(self):
        # Cut off in the middle of a line, before [CustomTape].
        with open(inf("ztkv350efunc"), "rb") as f:
            func = f.read()
        with open(inf("ztkv350efunc"), "wb") as f:
            f.write(func[:func.index(b"\n", func.index(b"[SelectionItem]"))
                         + 8])
        before = snapshot()
        run = Run(playbook(format_task(name="Shelf Label", width=29,
                                       height=70)))
        self.assertNotEqual(run.status, 0, run)
        self.assertIn(inf("ztkv350efunc") + ": the function file has no "
                      "[CustomTape] line", run.results[0]["msg"])
        run = Run(playbook(settings_task({"half": "DITHER"})))
        self.assertNotEqual(run.status, 0, run)
        self.assertIn(inf("ztkv350efunc") + ": the function file allows no "
                      "value of half", run.results[0]["msg"])
        self.assertEqual((snapshot(), paper_tool_calls()), (before, []))

    def test_a_name_that_is_not_utf8(self):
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
            [call.startswith(added) for call in paper_tool_calls()],
            [False, True, False])

    def test_info_returns_ztstates_object(self):
        set_up_printer()
        run = Run(playbook(("kelpra.label_printer.label_printer_info",
                            task_args())))
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.results[0]["state"], state())
        self.assertFalse(run.results[0]["changed"])

    def test_the_collections_integration_targets_pass(self):
        targets = os.path.join(ARGS.collections or
                               "/usr/share/ansible/collections",
                               "ansible_collections", "kelpra",
                               "label_printer", "tests", "integration",
                               "targets")
        if not os.path.isdir(targets):
            self.skipTest("the collection's tests are not installed")
        names = sorted(os.listdir(targets))
        self.assertEqual(names, ["label_format", "label_printer_info",
                                 "printer_settings"])
        variables = {"kelpra_model": "kv350e", "kelpra_printer": "KV350E"}
        if TOOLS is not None:
            variables["kelpra_tools_dir"] = TOOLS
        plays = [{"name": "Target " + name, "hosts": "localhost",
                  "gather_facts": False, "vars": variables,
                  "roles": [os.path.join(targets, name)]} for name in names]
        run = Run(plays)
        self.assertEqual(run.status, 0, run)
        self.assertEqual(run.stats["failures"], 0, run)

    def test_ansible_doc_renders_every_module(self):
        for module in ("printer_settings", "label_format",
                       "label_printer_info"):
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
                   "state", "finish", "standin"):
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
        keep_pristine()
        program = unittest.main(argv=[sys.argv[0]] + rest, exit=False,
                                verbosity=2)
        return 0 if program.result.wasSuccessful() else 1
    finally:
        if PRISTINE is not None:
            restore_pristine()
        shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
