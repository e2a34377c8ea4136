#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""The queues that completion offers after -P are those that LPRng lists.

For each printcap below, asks LPRng's own "lpc client all" (which reads the
printcap without its daemon) for its names and its list of queues, and the
candidates helper for what it offers after "ztsettings_kv350e -P ", and
compares them. LPRng reads its configuration from /etc/lprng only: lpc runs
in a private mount namespace where a folder of the test's own, holding an
lpd.conf that points to the printcap under test, is mounted over
/etc/lprng; nothing outside the test changes, and no daemon runs.

Skips (status 77) when LPRng is not installed, or not as root, or where no
mount namespace can be made.

Usage: printcap_lprng_test.py <ztcandidates made for the root "./">
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile

LPC = "/usr/sbin/lpc"
SKIP = 77

# Printcap files: the printcap first, then the files it includes ("{dir}"
# is the folder that holds them). Names need no quoting but a backslash, so
# that shlex reads the helper's records back.
CASES = {
    "comments and continuations": {
        "printcap": (
            "# a comment\n"
            "lp|label\n"
            " |kelpra\n"
            "   # a comment inside the entry\n"
            "\n"
            " |lp3:sd=/var/spool/lpd/lp\n"
            " :lp=/dev/null\n"
            " |not-an-alias\n"
            "second\\\n"
            "|sec2:sd=/x\n"
            "   third:sd=/x\n"
            " fourth | four :sd=/x\n"
            "abc\\\n"
            "   def:sd=/x\n"
            "bad name|x:sd=/x\n"
            "good|bad#x|ok2|bad@y|bad=z|q6'x|a;b|c(d|e~f:sd=/x\n"
            "||empty:sd=/x\n"
            "last\\\n"),
    },
    "templates and the all entry": {
        "printcap": (
            ".common:sd=/var/spool/lpd/%P:mx#0\n"
            "_tmpl|talias:sd=/x\n"
            "-dash:sd=/x\n"
            "lp|label:tc=.common\n"
            "q|.dot|all|-alias:tc=_tmpl\n"
            "all|allalias:all=lp,q\n"),
    },
    "an upper-case all entry": {
        "printcap": "lp|label:sd=/x\nq:sd=/x\nALL|every:all=lp,q\n",
    },
    "include": {
        "printcap": (
            "lp:sd=/x\n"
            "include {dir}/inc1 {dir}/inc2\n"
            "  INCLUDE\t{dir}/inc3\n"
            "includeX:sd=/x\n"),
        "inc1": "i1|i1a:sd=/x\ninclude {dir}/nested\n",
        "nested": "n1:sd=/x\n",
        "inc2": "i2:sd=/x\n",
        "inc3": "# only a comment\ni3|.i3:sd=/x\n",
    },
    "carriage returns": {
        "printcap": "cr\r\ncrf|cra\r\n :sd=/x\r\n\r\nz:sd=/x\r\n",
    },
}


def lprng_queues(folder):
    """The names of LPRng's queues: every name whose entry is one of the
    queues that LPRng lists for "all"."""
    etc = os.path.join(folder, "etc")
    os.mkdir(etc)
    with open(os.path.join(etc, "lpd.conf"), "w") as f:
        f.write("printcap_path=%s/printcap\n" % folder)
        f.write("lockfile=%s/lpd.lock\n" % folder)
    out = subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "sh", "-c",
         'mount --bind "$1" /etc/lprng && exec "$2" client all', "sh", etc,
         LPC],
        env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": folder},
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    if out.returncode != 0:
        raise RuntimeError("lpc: %r" % out.stderr)
    sections = {}
    section = None
    for line in out.stdout.decode("latin-1").split("\n"):
        if line.startswith("."):
            section = sections.setdefault(line, [])
        elif line.startswith(" :") and section is not None:
            section.append(line[2:])
        else:
            section = None
    queues = set(sections.get(".all", []))
    names = [entry.split("=", 1) for entry in sections.get(".names", [])]
    return sorted(name for name, primary in names if primary in queues)


def offered(helper, folder):
    """What the helper offers after -P, unquoted."""
    out = subprocess.run(
        [helper, "settings", "", "ztsettings_kv350e -P "], cwd=folder,
        stdout=subprocess.PIPE, check=True).stdout.decode("latin-1")
    # Records end with the unit separator; the last says how to complete.
    records = out.split("\x1f")
    assert records[-2:] == ["words", ""], records
    return [shlex.split(record)[0] for record in records[:-2]]


def can_run():
    if not os.path.exists(LPC):
        return "LPRng is not installed (no %s)" % LPC
    if os.geteuid() != 0:
        return "lpc reads its configuration from /etc/lprng: needs root"
    probe = subprocess.run(
        ["unshare", "--mount", "--propagation", "private", "true"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        return "no mount namespace can be made here"
    return None


def main():
    helper = os.path.realpath(sys.argv[1])
    why_not = can_run()
    if why_not:
        print("SKIPPED: %s" % why_not)
        return SKIP
    failures = 0
    for name, files in CASES.items():
        folder = tempfile.mkdtemp()
        try:
            for file_name, text in files.items():
                with open(os.path.join(folder, file_name), "w",
                          newline="") as f:
                    f.write(text.replace("{dir}", folder))
            ours = offered(helper, folder)
            theirs = lprng_queues(folder)
            if len(set(ours)) != len(ours) or sorted(ours) != theirs:
                failures += 1
                print("FAIL: %s: offered %r, LPRng lists %r"
                      % (name, ours, theirs))
        finally:
            shutil.rmtree(folder)
    print("%d printcap files, %d failed" % (len(CASES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
